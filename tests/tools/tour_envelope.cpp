// tour_envelope <password>: reads a tour document on standard input and prints its encrypted
// envelope, so browser tests can open what the host writes.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "commands/export/encryption.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tour_envelope <password> < document\n");
        return 2;
    }
    std::string doc((std::istreambuf_iterator<char>(std::cin)), {});
    auto envelope = trelluna::encrypt_tour_json(doc, argv[1]);
    if (!envelope) {
        std::fprintf(stderr, "%s\n", envelope.error().message().c_str());
        return 1;
    }
    std::fwrite(envelope->data(), 1, envelope->size(), stdout);
    return 0;
}
