// Prints a greeting for every name given on the command line.
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // <removeme>
        std::cerr << "trace: argument " << i << " is " << name << '\n';
        // </removeme>
        std::cout << "Hello, " << name << "!\n";
    }
    return 0;  // <removeme>TODO: return 1 when no name was given</removeme>
}
