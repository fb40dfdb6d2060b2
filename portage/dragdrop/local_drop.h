// Local files dropped (or pasted) onto a local folder: each is copied or
// moved into it in order, asking before an existing name is replaced or a
// folder merged. A move is a rename where one file system holds both, and a
// copy then a delete across file systems. Copies keep mode and times, and a
// link is copied as a link: a folder tree is never left through one.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The question for an existing destination: true for Yes. `folder` tells
// which of the two texts to ask; `text` is the question with its name.
using DropReplaceQuestion = std::function<bool(bool folder, const std::string& text)>;

// False with the reason in `error` (the text after "The file operation
// failed:") at the first item that failed. A No ends the drop without an
// error; what was copied before stays.
bool DropLocalPaths(const std::vector<std::string>& paths, const std::string& targetFolder, bool move,
                    const DropReplaceQuestion& ask, std::string& error);

// The box after a failed drop.
std::string LocalDropFailureText(const std::string& error);
