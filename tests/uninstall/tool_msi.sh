# Sourced by the Wine script tests of tests/uninstall: makes a real Windows
# Installer package of one file, a 32-bit per-machine install under
# "Program Files (x86)\NAME", with wixl.
#   tool_msi WORKDIR OUT.msi NAME VERSION MANUFACTURER PRODUCT_GUID UPGRADE_GUID COMPONENT_GUID
tool_msi() {
  local work=$1 out=$2 name=$3 version=$4 maker=$5 product=$6 upgrade=$7 component=$8
  cat > "$work/tool.wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{$product}" Name="$name" Language="1033"
           Version="$version" Manufacturer="$maker" UpgradeCode="{$upgrade}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="tool.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="$name">
          <Component Id="Main" Guid="{$component}">
            <File Id="ReadMe" Name="readme.txt" Source="readme.txt" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
      <ComponentRef Id="Main"/>
    </Feature>
  </Product>
</Wix>
WXS
  echo "$name" > "$work/readme.txt"
  (cd "$work" && wixl -a x86 -o "$out" tool.wxs)
}
