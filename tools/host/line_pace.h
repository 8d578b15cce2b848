// The pace at which a reply's bytes come on the line, learnt from the replies
// so far, so that the host can sleep while a reply crosses a paced line and
// wake about once for it, instead of at every few bytes that arrive.
#pragma once

#include <QtGlobal>

namespace velmora_host {

class LinePace {
public:
    // nominalNs: one character's time at the line's baud rate and frame.
    explicit LinePace(double nominalNs = 0) : nominalNs(nominalNs) {}

    // True once a reply has shown that the line runs at about its baud: only
    // then does sleeping through a reply pay. An unpaced line (a simulator
    // without a baud) stays unknown and is waited on as bytes come.
    bool Known() const { return nsPerByte > 0; }
    // True once a reply came far faster than the baud allows: its bytes come
    // as they are, however they are split, and sleeping for them never pays.
    // It holds for the run: a slow reply on a busy machine does not undo it.
    bool Unpaced() const { return unpaced; }
    // How long `bytes` take at the pace learnt, or at the baud before one is.
    qint64 NsFor(int bytes) const { return static_cast<qint64>(bytes * (Known() ? nsPerByte : nominalNs)); }

    // The first bytes of a reply came `ns` after its frame of `frameBytes`
    // went out: sooner than the frame itself can cross the line at the baud,
    // the line is unpaced.
    void NoteFirstBytes(int frameBytes, qint64 ns);
    // A reply that came whole while the host waited for input, `bytes` on the
    // line (frame and reply) in `ns` since the frame went out.
    void NoteWaited(int bytes, qint64 ns);
    // After a sleep of `ns` that was to cover `expected` bytes, `came` came:
    // all of them bounds the pace from above, fewer measure it. The first
    // sleep of a reply covers the frame too.
    void NoteSlept(int expected, int came, qint64 ns);

private:
    static constexpr double kPacedShare = 0.25;  // slower than this share of the baud: paced
    static constexpr double kQuicker = 0.8;

    double nominalNs;
    double nsPerByte = 0;
    bool unpaced = false;
};

}  // namespace velmora_host
