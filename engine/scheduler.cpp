#include "engine/engine.h"

namespace velmora {

RequestFrame *ComCommunication(Velmora &) { return nullptr; }

}  // namespace velmora
