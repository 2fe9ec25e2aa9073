#pragma once
// What the three archive components share: the file system they work on,
// the error model (codes of messages.h through OnError, kept in Errors as
// well), the job context every pass runs on (cancel, pump, progress, clock)
// and the component-wide switches.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/disk_span_reader.h"
#include "archive/fs.h"
#include "base/job_context.h"

namespace arc {

// Archive types the detection tells apart (detect.h); the first four mean
// "not an archive", the ...Exe ones are self-extracting archives.
enum TArcType {
  atNA,
  atUnsupported,
  atFileOpenErr,
  atUnknown,
  atAce,
  atAceExe,
  atArc,
  atArcExe,
  atArj,
  atArjExe,
  atBh,
  atBhExe,
  atCab,
  atCabExe,
  atGZip,
  atHA,
  atJar,
  atJarExe,
  atLha,
  atLhaExe,
  atLzh,
  atLzhExe,
  atMsGZ,
  atPak,
  atPakExe,
  atRar,
  atRarExe,
  atTar,
  atTarGZip,
  atUUE,
  atZip,
  atZipExe,
  atZipDS,  // spanned over removable disks
  atZipMV,  // split into volume files
  atZoo
};
enum TOverwriteMode { omOverwrite, omSkip };
enum TStoredDirNames {
  sdNone,
  sdAbsolute,
  sdAbsoluteNoDrv,
  sdAbsoluteNoRoot,
  sdRelative,
  sdRelativeStoreStart,
  sdExplorer_Auto,
  sdExplorer_UserDefineDefaultDir
};
enum TDeflateType { dtDeflateS, dtDeflateF, dtDeflateN, dtDeflateX };
enum TCompressMethod {
  cmStore,
  cmDeflate,
  cmFuse,
  cmFrozen5,
  cmFrozen6,
  cmMsZip,
  cmLzx,
  cmQuantum,
  cmUUEncode,
  cmXXEncode,
  cmBase64,
  cmTarred,
  cmTarGzip
};
enum TDateAttribute { daFileDate, daSysDate, daMaxFileDate };
enum TDeleteOptions { doFinal, doAllowUndo };
enum TCompressionMethod { cmInMemory, cmTempFile };
enum TSwitch { swAdd, swRefresh, swMove, swDelete, swRead };
enum TArcFileAttribute {
  fsZeroAttr,
  fsReadOnly,
  fsHidden,
  fsSysFile,
  fsVolumeID,
  fsDirectory,
  fsArchive,
  fsCompressed,
  fsEncrypted
};
using TArcFileAttributes = uint16_t;  // bit (1 << TArcFileAttribute)
constexpr TArcFileAttributes AttrSet(std::initializer_list<TArcFileAttribute> list) {
  TArcFileAttributes s = 0;
  for (auto a : list) s = static_cast<TArcFileAttributes>(s | (1u << a));
  return s;
}

struct TArchiveError {
  int code;
  std::wstring fileName;
  std::wstring extended;
};

// Windows attribute bits kept in archives.
uint32_t MaskWin32Attributes(uint32_t attributes);
// Percent of Part in Whole, halves to even, clamped to 0..100.
int PercentOf(int64_t part, int64_t whole);
// Percent saved: 0 when nothing was unpacked or nothing saved.
int CompressionRatio(int64_t packed, int64_t unpacked);
// Display name of a ZIP method; `flags` is the entry's general-purpose
// flag word (its bits 1-2 tell the deflate level), `externalAttr` marks
// folders.
std::wstring MethodName(uint16_t method, uint16_t flags, uint32_t externalAttr = 0);
// Deletes a file for good (doFinal) or into the recycle bin (doAllowUndo).
// False for a missing file, and whenever the file is still there afterwards:
// a file that cannot be recycled is not deleted instead.
bool DeleteFileByOptions(TArchiveFS& fs, const std::wstring& fileName, TDeleteOptions option);

class TZipCommon {
 public:
  explicit TZipCommon(TArchiveFS* fs = nullptr) : fs_(fs ? *fs : DefaultFS()) {}
  virtual ~TZipCommon() = default;

  bool TranslateOemChar = true;

  std::function<void(const std::wstring& fileName, const std::wstring& extended, int code)> OnError;
  std::function<void(int byFile, int byArchive)> OnProgress;
  // Asked for each further piece of a split set (its 1-based number), and
  // by the listing of a RAR, ACE, ARJ or CAB set for the piece a file
  // continues on:
  // `volumeName` comes in as the piece beside the archive and may name
  // another file; asked again while the file named does not exist; `cancel`
  // left true ends the pass (25443). Unassigned, the pieces beside the
  // archive are read.
  std::function<void(std::wstring& volumeName, int volumeId, bool exists, bool& cancel)> OnNextVolume;
  // Reading a set spanned over removable disks: asked for the set's last
  // disk (when another is in the drive), its first, and each next one
  // (`volumeName` its number as text), again while the disk in the drive
  // is not the one asked for. `cancel` comes in true; left so, the pass
  // ends (25443) having changed nothing. Without them such a set is not
  // read (25270).
  std::function<void(bool& cancel)> OnGetZipLastDisk;
  std::function<void(bool& cancel)> OnGetZipFirstDisk;
  std::function<void(const std::wstring& volumeName, bool& cancel)> OnGetZipNextDisk;
  // A folder for temporary files on another drive than the disks': the
  // reading of a spanned set copies each disk's piece there, and the
  // writing of one builds the whole archive there. Required for both.
  std::wstring TempDir;
  // At the end of every pass: the seconds it took.
  std::function<void(float seconds)> OnElapsedTime;

  // Every pass runs on this context: its cancel flag is the one Cancel
  // sets, its pump lets the caller's window handle input between blocks (a
  // caller on the GUI thread binds it: fw::BindJobToThread; unbound, a pass
  // never pumps), its sink receives the pass's done/total and its clock
  // times the pass. Each pass clears the flag when it starts, as the
  // component's own Cancel surface promises.
  base::TJobContext& Job() { return job_; }

  void SetCancel(bool value);
  void Cancel() { SetCancel(true); }
  bool IsCancelled() const { return job_.Cancelled(); }

  // Every error of the last pass, in order.
  const std::vector<TArchiveError>& Errors() const { return errors_; }

  TArchiveFS& FS() { return fs_; }

 protected:
  void ReportError(const std::wstring& fileName, const std::wstring& extended, int code);
  // The disk events, for the reading of a spanned set.
  TDiskPrompts DiskPrompts() const;
  // Starts a pass: the cancel flag, the progress values and the errors cleared.
  void ResetPass();
  // One step of a pass: the job's progress (the pass's done of its total),
  // the pump, then OnProgress in percent.
  void Progress(int64_t fileDone, int64_t fileTotal, int64_t passDone, int64_t passTotal);
  bool Cancelled() const { return job_.Cancelled(); }

  // Fires OnActivate when made and OnDeactivate when it goes out of scope,
  // whichever way the pass ends.
  class TActivation {
   public:
    TActivation(const std::function<void()>& onActivate, const std::function<void()>& onDeactivate)
        : onDeactivate_(onDeactivate) {
      if (onActivate) onActivate();
    }
    ~TActivation() {
      if (!onDeactivate_) return;
      try {
        onDeactivate_();
      } catch (...) {
        // A handler's failure must not escape a finished pass.
      }
    }
    TActivation(const TActivation&) = delete;
    TActivation& operator=(const TActivation&) = delete;

   private:
    const std::function<void()>& onDeactivate_;
  };

  // Times a pass on the job's clock from its construction and reports it
  // when it goes out of scope, whichever way the pass ends.
  class TPassTimer {
   public:
    explicit TPassTimer(TZipCommon& owner) : owner_(owner), startMs_(owner.job_.NowMs()) {}
    ~TPassTimer() {
      if (!owner_.OnElapsedTime) return;
      try {
        owner_.OnElapsedTime(static_cast<float>(owner_.job_.NowMs() - startMs_) / 1000.0f);
      } catch (...) {
        // A handler's failure must not escape a finished pass.
      }
    }
    TPassTimer(const TPassTimer&) = delete;
    TPassTimer& operator=(const TPassTimer&) = delete;

   private:
    TZipCommon& owner_;
    uint64_t startMs_;
  };

  TArchiveFS& fs_;
  base::TJobContext job_;
  std::vector<TArchiveError> errors_;
};

}  // namespace arc
