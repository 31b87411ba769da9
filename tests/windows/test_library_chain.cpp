// Loadable only where its dependency, in the same folder, is found.
extern "C" __declspec(dllimport) int dependency_value();

extern "C" __declspec(dllexport) int chain_value() {
    return dependency_value() + 1;
}
