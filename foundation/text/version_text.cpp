/*
 * Builds both version texts from numbered message inserts; the longer line embeds the shorter
 * text.
 */
#include "foundation/text/version_text.h"

VString FormatVersionText(const VVersionInfo& version)
{
    VString text;
    text.FormatMessage("%1!u!.%2!u!.%3!u! (%4!s!build %5!u!)", unsigned(version.major),
                       unsigned(version.minor), version.revision, "", version.build);
    return text;
}

VString FormatVersionLine(const VVersionInfo& version, const char* release)
{
    VString text;
    // The temporary's characters live until this whole statement ends, so the pointer outlasts the
    // formatting.
    text.FormatMessage("Version %1   -   %2", FormatVersionText(version).GetString(),
                       release != nullptr ? release : "");
    return text;
}
