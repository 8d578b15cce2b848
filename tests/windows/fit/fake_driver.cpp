// A stand-in velmora.dll for velmora-fit's test: it only imports Qt Core
// names, given by an import library made from a .def file (the MSVC names
// of a driver built for Visual Studio 2008, or for 2010 with the move
// assignments that Qt's headers add from then on).
extern "C" int FakeImport1();
extern "C" int FakeImport2();
extern "C" int FakeImport3();
extern "C" int FakeImport4();
#ifdef VELMORA_FAKE_MOVES
extern "C" int FakeMove1();
extern "C" int FakeMove2();
#endif
extern "C" __declspec(dllexport) int QueryFinishFlag() {
    int sum = FakeImport1() + FakeImport2() + FakeImport3() + FakeImport4();
#ifdef VELMORA_FAKE_MOVES
    sum += FakeMove1() + FakeMove2();
#endif
    return sum;
}
