# Digest speed against OpenSSL's MD5 and zlib's CRC-32 (native-release).
find_package(OpenSSL QUIET COMPONENTS Crypto)
if(OpenSSL_FOUND)
  tw_bench(digest_bench SOURCES digest_bench.cpp LIBS shell base OpenSSL::Crypto ZLIB::ZLIB)
endif()
