#include "image/image.h"

namespace velmora {

int FindOrAddCacheEntry(Velmora &, int, int, int) { return 0; }

}  // namespace velmora
