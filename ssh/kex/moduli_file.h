// The groups the server side of the Diffie-Hellman group exchange offers
// (RFC 4419), loaded from a text file of "bits generator prime" lines with
// the generator and the prime in hexadecimal. One manager per process.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

namespace SSH2 {

class DHGexPrimeManager {
public:
    struct DHGexPrime {
        uint32_t bits = 0;
        VString prime;      // big-endian bytes
        VString generator;  // big-endian bytes
        uint32_t useCount = 0;
    };
    struct DHOrder {
        uint32_t bits = 0;
        unsigned position = 0;
    };

    // Replaces the groups with the file's. A file that opens counts as
    // loaded even when lines are refused; `error` then names the last one.
    // A null or empty path only empties the manager.
    bool Load(const char* path, VReportMessageParams* error);
    bool AddPrime(unsigned bits, const VString& generatorHex, const VString& primeHex,
                  VReportMessageParams* error);
    // A random group of the smallest size at or above `preferredBits`
    // that is within `maxBits`, else of the largest size below it; never
    // below `minBits`.
    bool SelectPrime(unsigned minBits, unsigned maxBits, unsigned preferredBits, unsigned* bits,
                     VString* prime, VString* generator);
    bool HasUnusedPrime() const;
    unsigned GetCount() const { return m_primes.GetCount(); }

private:
    void SortBySize();

    VArray<DHGexPrime> m_primes;
    VArray<DHOrder> m_order;
};

// The library's manager.
DHGexPrimeManager& GetGexPrimeManager();

}  // namespace SSH2
