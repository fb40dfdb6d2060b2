// TFTP datagrams (RFC 1350): reading requests and transfer packets, and
// building the packets the server sends.
#pragma once

#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/text/vstring.h"

namespace Halyard {

enum TftpOpcode : uint16_t {
    kTftpRead = 1,
    kTftpWrite = 2,
    kTftpData = 3,
    kTftpAck = 4,
    kTftpError = 5,
};

const uint32_t kTftpBlockSize = 512;

// Message codes the server sends back or logs.
const uint32_t kMsgTftpIllegalOperation = 0xE1000088;
const uint32_t kMsgTftpUnknownTransferId = 0xE1000089;
const uint32_t kMsgTftpMalformed = 0xE100008D;

enum class TftpParse {
    kOk,
    kMalformed,         // too short, or a string without its NUL
    kIllegalOperation,  // an opcode other than RRQ and WRQ
};

// A read or write request. Anything after the mode (options) is ignored.
struct TftpRequest {
    uint16_t opcode = 0;
    VString fileName;
    VString mode;
};

TftpParse ParseTftpRequest(const uint8_t* data, uint32_t length, TftpRequest& request);

// A packet arriving on a transfer's socket: DATA and ACK carry a block
// number (DATA its data after it), ERROR a code and a message.
struct TftpTransferPacket {
    uint16_t opcode = 0;
    uint16_t number = 0;  // block number, or the error code
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    VString message;
};

// kMalformed without an opcode, without a block number, or an ERROR without
// its code or message. Other opcodes are kOk with the opcode alone read.
TftpParse ParseTftpTransferPacket(const uint8_t* data, uint32_t length, TftpTransferPacket& packet);

// The TFTP error number of a message code: the system errors 2, 13, 17 and
// 28 and the two protocol messages have their own, anything else is 0.
uint16_t TftpErrorForCode(uint32_t code);

// New buffers, one reference for the caller.
IBuffer* BuildTftpError(uint16_t error, const char* text);
IBuffer* BuildTftpAck(uint16_t block);
IBuffer* BuildTftpData(uint16_t block, const uint8_t* data, uint32_t length);

// A name from a request that stays inside its folder: not empty, not
// absolute, and no ".." component.
bool IsTftpNameInsideFolder(const char* name);

}  // namespace Halyard
