#include "ssh/kex/moduli_file.h"

#include <cctype>
#include <cstring>

#include <algorithm>
#include <vector>

#include "foundation/text/number_parse.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/text_file.h"
#include "foundation/text/tokenize.h"
#include "foundation/files/vfile.h"
#include "config/crypto/random_source.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;  // anything else counts as 0
}

// Two digits per byte; an odd last digit is ignored.
VString DecodeHex(const VString& text)
{
    const char* s = text.GetString();
    int n = text.GetLength() / 2;
    std::vector<char> bytes(n > 0 ? n : 1);
    for (int i = 0; i < n; ++i)
        bytes[i] = (char)(HexDigit(s[2 * i]) * 16 + HexDigit(s[2 * i + 1]));
    return VString(bytes.data(), n, kStringNormal);
}

// strtoull rules with base 0; only white space may follow.
bool ParseBitCount(const VString& text, uint32_t* bits)
{
    size_t consumed = 0;
    uint32_t value = 0;
    if (!ParseUInt32(text.GetString(), &value, &consumed, 0) || consumed == 0)
        return false;
    for (const char* p = text.GetString() + consumed; *p; ++p)
        if (!isspace((unsigned char)*p))
            return false;
    *bits = value;
    return true;
}

void SetLineError(VReportMessageParams* error, uint32_t code)
{
    if (error)
        *error = MakeSshError(code);
}

}  // namespace

bool DHGexPrimeManager::Load(const char* path, VReportMessageParams* error)
{
    m_primes.RemoveAll();
    m_order.RemoveAll();
    if (error)
        *error = VReportMessageParams();
    if (!path || !*path)
        return true;

    VTextFile file;
    if (!file.Open(path, kAccessRead, kOpenExisting)) {
        if (error)
            *error = MakeSshError(GetErrno());
        return false;
    }
    VString line;
    uint32_t lineNumber = 0;
    while (file.ReadLine(line)) {
        ++lineNumber;
        line.TrimLeft();
        line.TrimRight();
        if (line.IsEmpty())
            continue;
        VArray<VString> pieces;
        SplitString(line.GetString(), pieces, ' ');
        uint32_t bits = 0;
        VReportMessageParams lineError;
        bool ok;
        if (pieces.GetCount() < 3 || !ParseBitCount(pieces[0], &bits)) {
            SetLineError(&lineError, kErrPrimeFileSyntax);
            ok = false;
        } else {
            ok = AddPrime(bits, pieces[1], pieces[2], &lineError);
        }
        if (!ok && error) {
            *error = lineError;
            error->AddArgument(path);
            error->AddFormattedArgument("%1!d!", lineNumber);
        }
    }
    SortBySize();
    return true;
}

bool DHGexPrimeManager::AddPrime(unsigned bits, const VString& generatorHex, const VString& primeHex,
                                 VReportMessageParams* error)
{
    if (bits == 0 || generatorHex.IsEmpty() || primeHex.IsEmpty()) {
        SetLineError(error, kErrPrimeFileSyntax);
        return false;
    }
    VString generator = DecodeHex(generatorHex);
    VString prime = DecodeHex(primeHex);
    const unsigned char* p = (const unsigned char*)prime.GetString();
    const unsigned char* g = (const unsigned char*)generator.GetString();
    bool invalid = bits % 64 != 0 || (unsigned)prime.GetLength() != bits / 8 || (p[0] & 0x80) == 0 ||
                   generator.GetLength() > prime.GetLength() ||
                   (generator.GetLength() == prime.GetLength() &&
                    memcmp(g, p, prime.GetLength()) >= 0);
    if (invalid) {
        SetLineError(error, kErrPrimeFileInvalid);
        return false;
    }
    DHGexPrime entry;
    entry.bits = bits;
    entry.prime = prime;
    entry.generator = generator;
    DHOrder order;
    order.bits = bits;
    order.position = m_primes.Add(entry);
    m_order.Add(order);
    return true;
}

void DHGexPrimeManager::SortBySize()
{
    std::vector<DHOrder> order;
    for (unsigned i = 0; i < m_order.GetCount(); ++i)
        order.push_back(m_order[i]);
    std::stable_sort(order.begin(), order.end(),
                     [](const DHOrder& a, const DHOrder& b) { return a.bits < b.bits; });
    m_order.RemoveAll();
    for (const DHOrder& entry : order)
        m_order.Add(entry);
}

bool DHGexPrimeManager::SelectPrime(unsigned minBits, unsigned maxBits, unsigned preferredBits,
                                    unsigned* bits, VString* prime, VString* generator)
{
    unsigned count = m_order.GetCount();
    if (maxBits < preferredBits || preferredBits < minBits || count == 0)
        return false;
    if (maxBits < m_order[0].bits || m_order[count - 1].bits < minBits)
        return false;

    unsigned first = 0;
    while (first < count && m_order[first].bits < preferredBits)
        ++first;
    uint32_t size;
    if (first < count && m_order[first].bits <= maxBits) {
        size = m_order[first].bits;
    } else {
        if (first == 0)
            return false;  // nothing below the preferred size either
        size = m_order[first - 1].bits;
    }
    if (size < minBits)
        return false;

    std::vector<unsigned> candidates;
    for (unsigned i = 0; i < count; ++i)
        if (m_order[i].bits == size)
            candidates.push_back(m_order[i].position);

    VUnknownPointer<IRandomSource> source(GetSharedRandomSource());
    if (!source)
        return false;
    uint32_t number = 0;
    if (!source->GetBytes((uint8_t*)&number, sizeof number))
        return false;

    DHGexPrime& chosen = m_primes[candidates[number % candidates.size()]];
    *bits = chosen.bits;
    *prime = chosen.prime;
    *generator = chosen.generator;
    chosen.useCount++;
    return true;
}

bool DHGexPrimeManager::HasUnusedPrime() const
{
    for (unsigned i = 0; i < m_primes.GetCount(); ++i)
        if (m_primes[i].useCount == 0)
            return true;
    return false;
}

DHGexPrimeManager& GetGexPrimeManager()
{
    static DHGexPrimeManager manager;
    return manager;
}

}  // namespace SSH2
