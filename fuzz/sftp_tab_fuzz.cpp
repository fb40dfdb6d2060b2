// An SFTP tab as the server plays it, with the user's commands between the
// server's messages (see sftp_tab_play.h).
#include "sftp_tab_play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PlaySftpTab(data, size);
    return 0;
}
