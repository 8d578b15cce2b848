// Feeds arbitrary bytes to the PLC simulator's framing and answering, as a
// damaged serial line would: it must never crash or read out of bounds.
#include "tools/plcsim/plc_model.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const bool tagged = (data[0] & 1) != 0;
    plcsim::PlcModel model(tagged);
    QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));
    while (!stream.isEmpty()) {
        const int frame = plcsim::PlcModel::frameSize(stream, tagged);
        if (frame < 0) {
            stream.remove(0, 1);
            continue;
        }
        if (frame == 0 || frame > stream.size()) break;
        model.answer(stream.left(frame));
        stream.remove(0, frame);
    }
    return 0;
}
