// The site answer readers on arbitrary text; the first byte chooses the reader.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "WebAnswerHandlers.h"
#include "WebAnswerReading.h"

// Turns one input into a single parse: the first byte modulo 14 picks a reader and the bytes after
// it become its text. A first byte of 16 gives 2, so ChangePasswordHandle runs; 13 falls to
// default, which is ParseTime. No result is checked, so a run fails by crashing or by what a
// sanitizer reports. The outputs are locals, fresh for each input.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize == 0) return 0;
    // An input of one byte still runs a reader, on a text of length 0.
    CRtString const answer(reinterpret_cast<char const*>(aData + 1), aSize - 1);
    CRtString text, sms, fix, repeat;
    int flag = 0, id = 0;
    WASiteInfo info;
    WAServer cas, entry;
    WAUserInfo user;
    std::vector<WAServer> servers;
    std::vector<WAService> services;
    std::vector<IMOrg> orgs;
    std::vector<IMUser> users;
    WAZqUpdateInfo update;
    WATerminalUpdateInfo terminal;
    unsigned char* buffer = nullptr;
    unsigned size = 0;
    unsigned time = 0;
    switch (aData[0] % 14) {
        case 0: WASiteInfoHandler(sms, fix, repeat, flag).Parse(answer, info, cas, entry); break;
        case 1: WAUserInfoHandle().Parse(answer, user, flag); break;
        case 2: ChangePasswordHandle().Parse(answer); break;
        case 3:
            WAServiceHandle("password", user, cas)
                .Parse(answer, buffer, size, "0123456789abcdef0123456789abcdef", services);
            break;
        case 4: WAServerHandle().Parse(answer, servers); break;
        case 5: WAIMServerHandle().Parse(answer, servers); break;
        case 6: VersionUpdateHandle().Parse(answer, text); break;
        case 7: WAZQUpdateInfoHandle().Parse(answer, update); break;
        case 8: WATerminalUpdateInfoHandle().Parse(answer, terminal); break;
        case 9: WAInvitingServerInfoHandle().Parse(answer, text); break;
        case 10: IMOrgniztionHandle().Parse(answer, orgs, users); break;
        case 11: WAUserOrgHandle().Parse(answer, text); break;
        case 12: WAImGetUserInfoHandle().Parse(answer, id, text); break;
        default: ParseTime(answer, time); break;
    }
    // Case 3 alone is given buffer; for the others it is still null, and delete[] of null does
    // nothing.
    delete[] buffer;
    return 0;
}
