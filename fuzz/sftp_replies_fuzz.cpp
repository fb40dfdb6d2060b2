// An SFTP server's side of a session (see sftp_replies_play.h): the
// VERSION reply with its extensions, then replies to a fixed set of
// requests (STATUS, HANDLE, DATA, NAME, ATTRS, extended replies).
#include "fuzz_support.h"
#include "sftp_replies_play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    twtest::PlaySftpReplies(data, size);
    return 0;
}
