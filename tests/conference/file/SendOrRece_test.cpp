/*
 * Runs names of chosen lengths through an engine tied to a fake session and compares the result
 * with the name, the bus's cipher output or an empty string. Length and session status together
 * decide the outcome. A last part uses an engine with no session, where a name passes unchanged
 * and a send is refused.
 */
#include "SendOrRece.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSession.h"
#include "SessionKey.h"

TEST(SendOrReceTest, NamesPassTheSessionsCipherOnlyWithinItsBuffer) {
    rttest::CFakeSessionBus bus;
    rttest::CFakeSession* session = bus.AddSession(CSessionKey(8, 1), COrvoSID(0x100));
    enum Op { ENCRYPT, DECRYPT };
    enum Out { SAME, CIPHER, EMPTY };
    struct Case {
        bool enrolled;  // the fake deciphers only then
        Op op;
        size_t length;
        Out out;
    };
    for (Case const& c : {Case{true, ENCRYPT, 2047, CIPHER}, Case{true, ENCRYPT, 2048, SAME},
                          Case{true, ENCRYPT, 1, CIPHER}, Case{true, ENCRYPT, 0, SAME},
                          Case{true, DECRYPT, 2047, CIPHER}, Case{true, DECRYPT, 2048, EMPTY},
                          Case{false, ENCRYPT, 2047, SAME}, Case{false, DECRYPT, 2047, EMPTY},
                          Case{false, DECRYPT, 2046, SAME}, Case{false, DECRYPT, 10, SAME}}) {
        SCOPED_TRACE(std::to_string(c.enrolled) + (c.op == ENCRYPT ? " encrypt " : " decrypt ") +
                     std::to_string(c.length));
        CSendOrRece engine;
        engine.SetSession(session);
        session->m_status = c.enrolled ? rttest::CFakeSession::STATUS_ENROLLED : rttest::CFakeSession::STATUS_NONE;
        std::string name(c.length, 'n');
        std::string out = c.op == ENCRYPT ? engine.EncryptData(name) : engine.DecryptData(name);
        // Both directions are compared with the same bus.Crypt. Without enrolment, encrypting 2047
        // bytes returns the name, while decrypting 2047 gives an empty string and decrypting 2046
        // returns the input.
        std::string expected = c.out == SAME ? name : c.out == CIPHER ? bus.Crypt(name) : std::string();
        EXPECT_EQ(expected, out);
    }
    CSendOrRece alone;
    EXPECT_EQ("n", alone.EncryptData("n"));
    CFTPduFileStatus status("n", 1, 3);
    EXPECT_EQ(10015, alone.SendPdu(status, COrvoSID(1))) << "no session";
}
