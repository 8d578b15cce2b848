// The body of the fake Qt Core DLLs that velmora-fit's test reads: the .def
// files give these functions the exported names of an MSVC-built Qt, or a
// few GCC-decorated names of an old Qt that lacks what velmora.dll uses.
extern "C" const char *FakeQtVersion() { return "5.0.0"; }
extern "C" int FakeQtFunction() { return 0; }
