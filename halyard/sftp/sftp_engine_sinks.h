// Small sinks that hand one request's answer to a function, so each step
// of the engine continues where it asked.
#pragma once

#include <functional>

#include "filesystems/remote_file_system.h"
#include "halyard/sftp/sftp_user_interface.h"

class FunctionPathSink : public VUnknown<IPathSink> {
public:
    using Function = std::function<void(IFileSystem*, IReportMessageParams*, const char*, const SSH2::SftpAttributes*)>;
    explicit FunctionPathSink(Function f) : m_f(std::move(f)) {}
    void OnPath(IFileSystem* fs, IReportMessageParams* report, const char* name,
                const SSH2::SftpAttributes* attributes, uint32_t) override
    {
        if (!m_f)
            return;
        Function f = std::move(m_f);
        m_f = nullptr;
        f(fs, IsFailure(report) ? report : nullptr, name, attributes);
    }

private:
    static bool IsFailure(IReportMessageParams* r) { return r && r->GetCode() != 0; }
    Function m_f;
};

class FunctionStatSink : public VUnknown<IStatSink> {
public:
    using Function = std::function<void(IReportMessageParams*, const SSH2::SftpAttributes*)>;
    explicit FunctionStatSink(Function f) : m_f(std::move(f)) {}
    void OnStatError(IFileSystem*, IReportMessageParams* report, uint32_t) override { Call(report, nullptr); }
    void OnStat(IFileSystem*, const SSH2::SftpAttributes* attributes, uint32_t) override
    {
        Call(nullptr, attributes);
    }

private:
    void Call(IReportMessageParams* r, const SSH2::SftpAttributes* a)
    {
        if (!m_f)
            return;
        Function f = std::move(m_f);
        m_f = nullptr;
        f(r, a);
    }
    Function m_f;
};

class FunctionPromptSink : public VUnknown<IUserInterfacePromptSink> {
public:
    using Function = std::function<void(const VString&)>;
    explicit FunctionPromptSink(Function f) : m_f(std::move(f)) {}
    // One trailing CR LF, or else one LF, is not part of the answer.
    void OnAnswer(const VString& answer, uint32_t) override
    {
        if (!m_f)
            return;
        const char* text = answer.GetString();
        int n = answer.GetLength();
        if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n')
            n -= 2;
        else if (n >= 1 && text[n - 1] == '\n')
            n -= 1;
        // The answer may be a password: its copy is wiped when dropped.
        VString line(text, n, kStringSecure);
        Function f = std::move(m_f);
        m_f = nullptr;
        f(line);
    }

private:
    Function m_f;
};
