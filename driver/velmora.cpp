#include "driver/velmora.h"

// Every part starts empty, unlocked and zeroed, with no frame built yet.
Velmora::Velmora() = default;
