/*
 * Checks the symbol loader against the real GSSAPI library and against a library name that cannot
 * be found. A table pairs slots with symbol names and ends with a null entry; the loader opens the
 * library, fills the slots in order and answers with a message whose code is 0 on success. A
 * caller that passes a handle pointer can unload the library again, while the plain calls leave it
 * mapped, so the test that looks for unmapping has to run before them.
 */
#include "config/library_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mapped_library.h"

namespace {

const char* kGssapi = "libgssapi_krb5.so.2";

// First in the file: the other cases keep the library for the process.
TEST(LibraryLoader, AHandedBackLibraryStaysUntilItIsUnloaded)
{
    struct Case {
        const char* symbol;
        uint32_t code;
    } cases[] = {{"gss_import_name", 0}, {"gss_no_such_function", kErrorLoadSymbol}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        ASSERT_FALSE(twtest::LibraryMapped(kGssapi));
        void* fn = nullptr;
        // Starts non-null, so the check after a failed load shows that the loader itself wrote
        // null here.
        void* handle = &fn;
        LibrarySymbol table[] = {{&fn, c.symbol}, {nullptr, nullptr}};
        EXPECT_EQ(c.code, LoadLibrarySymbols(kGssapi, table, &handle).GetCode());
        EXPECT_EQ(c.code == 0, handle != nullptr);
        EXPECT_EQ(c.code == 0, twtest::LibraryMapped(kGssapi));
        // In the failing round the handle is null, so unloading has to accept null as well.
        UnloadLibrary(handle);
        EXPECT_FALSE(twtest::LibraryMapped(kGssapi));
    }
    // Nothing is mapped now, so the call must answer false, and it must not load the library as a
    // side effect.
    EXPECT_FALSE(KeepLoadedLibrary(kGssapi));
    EXPECT_FALSE(twtest::LibraryMapped(kGssapi));
}

TEST(LibraryLoader, BindsRealSymbols)
{
    void* importName = nullptr;
    void* releaseName = nullptr;
    LibrarySymbol table[] = {{&importName, "gss_import_name"}, {&releaseName, "gss_release_name"}, {nullptr, nullptr}};
    VReportMessageParams result = LoadLibrarySymbols(kGssapi, table);
    EXPECT_EQ(0u, result.GetCode()) << result.GetText();
    EXPECT_NE(nullptr, importName);
    EXPECT_NE(nullptr, releaseName);
}

TEST(LibraryLoader, MissingSymbolStopsWithItsCode)
{
    void* first = nullptr;
    void* missing = nullptr;
    void* after = nullptr;
    // The bad name stands between two good ones: the first slot is filled, and the third stays
    // null because loading stops at the failure.
    LibrarySymbol table[] = {{&first, "gss_import_name"},
                             {&missing, "gss_no_such_function"},
                             {&after, "gss_release_name"},
                             {nullptr, nullptr}};
    VReportMessageParams result = LoadLibrarySymbols(kGssapi, table);
    EXPECT_EQ(kErrorLoadSymbol, result.GetCode());
    std::string text = result.GetText();
    EXPECT_EQ(0u, text.find(std::string("Could not load symbol from library '") + kGssapi + "': ")) << text;
    EXPECT_NE(std::string::npos, text.find("gss_no_such_function")) << text;
    EXPECT_NE(nullptr, first) << "entries before the failure are filled";
    EXPECT_EQ(nullptr, after);
}

TEST(LibraryLoader, MissingLibrary)
{
    void* fn = nullptr;
    LibrarySymbol table[] = {{&fn, "anything"}, {nullptr, nullptr}};
    VReportMessageParams result = LoadLibrarySymbols("libtw-no-such-library.so.9", table);
    EXPECT_EQ(kErrorLoadLibrary, result.GetCode());
    EXPECT_EQ(0u, std::string(result.GetText()).find("Could not load library 'libtw-no-such-library.so.9': "));

    // The third field marks an entry as optional. When every entry is optional, a missing library
    // counts as success and the slot keeps its null.
    OptionalLibrarySymbol optional[] = {{&fn, "anything", 1, 0}, {nullptr, nullptr, 0, 0}};
    EXPECT_EQ(0u, LoadLibrarySymbolsOptional("libtw-no-such-library.so.9", optional).GetCode());
    EXPECT_EQ(nullptr, fn);
    // One entry that is not optional turns the same missing library into an error.
    OptionalLibrarySymbol required[] = {{&fn, "anything", 1, 0}, {&fn, "other", 0, 0}, {nullptr, nullptr, 0, 0}};
    EXPECT_EQ(kErrorLoadLibrary, LoadLibrarySymbolsOptional("libtw-no-such-library.so.9", required).GetCode());
}

TEST(LibraryLoader, OptionalAndKeptEntries)
{
    int marker = 0;
    void* kept = &marker;
    void* replaced = &marker;
    void* optionalMissing = &marker;
    void* plain = nullptr;
    // A last field of 1 keeps a slot that is already filled. With three slots preset to the
    // marker, the first stays, the second is overwritten, and the missing optional symbol leaves
    // its slot as it was.
    OptionalLibrarySymbol table[] = {{&kept, "gss_import_name", 0, 1},
                                     {&replaced, "gss_import_name", 0, 0},
                                     {&optionalMissing, "gss_no_such_function", 1, 0},
                                     {&plain, "gss_release_name", 0, 0},
                                     {nullptr, nullptr, 0, 0}};
    VReportMessageParams result = LoadLibrarySymbolsOptional(kGssapi, table);
    EXPECT_EQ(0u, result.GetCode()) << result.GetText();
    EXPECT_EQ(&marker, kept);
    EXPECT_NE(&marker, replaced);
    EXPECT_EQ(&marker, optionalMissing);
    EXPECT_NE(nullptr, plain);

    void* required = nullptr;
    OptionalLibrarySymbol strict[] = {{&required, "gss_no_such_function", 0, 0}, {nullptr, nullptr, 0, 0}};
    EXPECT_EQ(kErrorLoadSymbol, LoadLibrarySymbolsOptional(kGssapi, strict).GetCode());
}

}  // namespace
