#include "halyard/sftp/local_file.h"
#include "halyard/sftp/sftp_codes.h"

void LocalFile::RequestReceipt(uintptr_t cookie, const char*, unsigned char)
{
    Post([cookie](LocalFile* file) {
        VUnknownPointer<IReportMessageParams> error(new VReportMessageParams(kFsErrNotImplemented));
        if (IFileSink* sink = file->Sink())
            sink->OnRequestReceipt(file, cookie, error, nullptr);
    });
}

void LocalFile::SendReceipt(uintptr_t cookie, const VString&)
{
    Post([cookie](LocalFile* file) {
        VUnknownPointer<IReportMessageParams> error(new VReportMessageParams(kFsErrNotImplemented));
        if (IFileSink* sink = file->Sink())
            sink->OnSendReceipt(file, cookie, error);
    });
}
