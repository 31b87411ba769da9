// The library that test_library_chain depends on.
extern "C" __declspec(dllexport) int dependency_value() {
    return 41;
}
