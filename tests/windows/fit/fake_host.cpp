// A stand-in host program for velmora-fit's test: all it has is an import of
// the Qt Core DLL that its import library (from a .def file) names.
extern "C" int FakeQtFunction();
int main() { return FakeQtFunction(); }
