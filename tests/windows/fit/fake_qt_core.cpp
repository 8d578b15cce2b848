// The body of the fake Qt Core DLLs that velmora-fit's test reads: the .def
// files give these functions the exported names of an MSVC-built Qt, or a
// few GCC-decorated names of an old Qt that lacks what velmora.dll uses.
// With VELMORA_FAKE_CRT the DLL also imports a function of the C runtime
// named by an import library, as an MSVC-built Qt imports its msvcrNN.dll.
#ifdef VELMORA_FAKE_CRT
extern "C" int FakeCrtFunction();
#endif
extern "C" const char *FakeQtVersion() { return "5.0.0"; }
extern "C" int FakeQtFunction() {
#ifdef VELMORA_FAKE_CRT
    return FakeCrtFunction();
#else
    return 0;
#endif
}
