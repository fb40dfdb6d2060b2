// The prime file of the group exchange's server side ("bits generator
// prime" lines in hexadecimal), then the choices a client's range asks for.
#include "fuzz_support.h"
#include "ssh/kex/moduli_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    std::string path = fuzz::WriteScratchFile("moduli", data, size);
    SSH2::DHGexPrimeManager primes;
    VReportMessageParams error;
    if (!primes.Load(path.c_str(), &error))
        abort();
    static const unsigned kRanges[][3] = {{1024, 8192, 2048}, {2048, 2048, 2048}, {3072, 8192, 4096},
                                          {512, 1024, 768},   {8192, 8192, 8192}, {4096, 2048, 3072}};
    for (const auto& range : kRanges) {
        unsigned bits = 0;
        VString prime, generator;
        if (primes.SelectPrime(range[0], range[1], range[2], &bits, &prime, &generator) &&
            (bits < range[0] || bits > range[1] || unsigned(prime.GetLength()) * 8 != bits))
            abort();
    }
    primes.HasUnusedPrime();
    return 0;
}
