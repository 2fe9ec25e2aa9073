/*
 * Routes an old ZIP method number to one of three decoders, each built for a single call, given
 * the caller's output and run from the stream's position. The decoder's result is returned
 * unchanged.
 */
#include "archive/legacy_methods.h"

#include "archive/explode.h"
#include "archive/messages.h"
#include "archive/unreduce.h"
#include "archive/unshrink.h"
using namespace base;

namespace arc {

int DecodeLegacyMethod(TStream& source, uint16_t method, uint16_t flags, int64_t packed, int64_t unpacked,
                       const std::function<bool(const uint8_t*, size_t)>& output) {
  switch (method) {
    case 1: {
      TUnshrink d;
      d.output = output;
      return d.Run(source, packed, unpacked);
    }
    case 2:
    case 3:
    case 4:
    case 5: {
      TUnreduce d;
      d.output = output;
      // The last argument is the method less one, so methods 2 to 5 pass 1 to 4.
      return d.Run(source, packed, unpacked, method - 1);
    }
    case 6: {
      TExplode d;
      d.output = output;
      return d.Run(source, packed, unpacked, flags);
    }
    default: return kUnsupportedMethod;
  }
}

}  // namespace arc
