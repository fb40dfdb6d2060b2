// A test fixture layer for scripted FTP servers that speak TLS: the suite
// makes a certificate for localhost (and 127.0.0.1) and one for another
// host, both signed by the test CA, and every test trusts that CA.
//
//     class MyTls : public twtest::WithFtpCertificates<MyFixture> {};
//     ScriptedFtpServer server(handler, Options("localhost"));
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "net/tls_context.h"
#include "support/peer.h"
#include "support/scripted_ftp_server.h"
#include "support/tls_server_peer.h"

namespace twtest {

template <class Base>
class WithFtpCertificates : public Base {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new TestCertificates;
        ok_ = certs_->MakeSigned("localhost", "/CN=localhost", "DNS:localhost,IP:127.0.0.1") &&
              certs_->MakeSigned("other", "/CN=other.example", "DNS:other.example") &&
              certs_->MakeTrustedRoots(certs_->folder() + "/roots");
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override
    {
        if (!ok_)
            TW_SKIP_WITHOUT_PEER("openssl could not make the certificates: " << certs_->why());
        Base::SetUp();
        SetTrustedRootsPath((certs_->folder() + "/roots").c_str());
    }
    void TearDown() override
    {
        Base::TearDown();
        SetTrustedRootsPath(nullptr);
    }
    // Server options presenting the certificate `name` ("localhost", "other").
    ScriptedFtpServer::Options Options(const std::string& name)
    {
        ScriptedFtpServer::Options o;
        o.certPath = certs_->Cert(name);
        o.keyPath = certs_->Key(name);
        return o;
    }

    static TestCertificates* certs_;
    static bool ok_;
};

template <class Base>
TestCertificates* WithFtpCertificates<Base>::certs_ = nullptr;
template <class Base>
bool WithFtpCertificates<Base>::ok_ = false;

}  // namespace twtest
