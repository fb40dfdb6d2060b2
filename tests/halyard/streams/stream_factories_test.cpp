/*
 * Resolves a module entry for each protocol once the stream factories are installed, then checks
 * the stream the entry makes. Installing has to come before resolving, since the entry gets its
 * createStream while it is resolved. The stream made is asked for its binary mode and for a second
 * stream through Recreate, each on a recording session of its own.
 */
#include "halyard/streams/stream_factories.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "halyard/streams/term_stream.h"
#include "protocols/modules/module_table.h"
#include "recording_session.h"

namespace {

struct FactoryCase {
    const char* protocol;
    bool stream;
    bool binary;  // what the stream says before it connects
    bool recreates;
};
void PrintTo(const FactoryCase& c, std::ostream* os) { *os << c.protocol; }

class StreamFactories : public testing::TestWithParam<FactoryCase> {};

TEST_P(StreamFactories, RegisteredEntriesCarryTheirProtocolsStream)
{
    twtest::QtApp();
    Halyard::InstallStreamFactories();
    ProtocolModuleEntry entry;
    entry.protocolName = GetParam().protocol;
    VReportMessageParams error;
    ASSERT_EQ(ResolveProtocolModule(entry, error), 0u) << error.GetText();
    // From here on only the entry is used: its createStream has to keep working after the lookup
    // is cleared.
    SetStreamFactoryLookup(nullptr);
    ASSERT_EQ(entry.createStream != nullptr, GetParam().stream);
    // SFTP ends here: it resolves without error but has no terminal stream.
    if (!entry.createStream)
        return;
    twtest::RecordingSession* session = new twtest::RecordingSession;
    Halyard::TermStream* stream = entry.createStream(session);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->IsBinaryMode(), GetParam().binary);
    EXPECT_TRUE(session->notes.empty() || session->Notes() == "lflow off") << "made, not connected";
    // Without a configuration the new stream's connect fails, as a close.
    twtest::RecordingSession* second = new twtest::RecordingSession;
    Halyard::TermStream* again = stream->Recreate(second);
    EXPECT_EQ(again != nullptr, GetParam().recreates);
    if (again) {
        // typeid of a dereferenced pointer to a polymorphic class gives the dynamic type, so this
        // compares the concrete streams and not TermStream with itself.
        EXPECT_EQ(typeid(*again), typeid(*stream)) << "the same kind";
    }
    twtest::EndStream(again, second);
    twtest::EndStream(stream, session);
}

INSTANTIATE_TEST_SUITE_P(Protocols, StreamFactories,
                         testing::Values(FactoryCase{"Telnet", true, false, true}, FactoryCase{"Raw", true, true, true},
                                         FactoryCase{"Serial", true, false, false},
                                         FactoryCase{"Local Shell", true, false, true},
                                         FactoryCase{"SSH2", true, true, true}, FactoryCase{"SSH1", true, true, true},
                                         FactoryCase{"SFTP", false, false, false}),
                         [](const testing::TestParamInfo<FactoryCase>& info) {
                             std::string name = info.param.protocol;
                             // gtest accepts only letters, digits and underscores in a case name,
                             // so "Local Shell" becomes "LocalShell".
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

}  // namespace
