/*
 * Writes one zero byte and reads one byte back, ignoring its value, so decoding leaves both
 * addresses unchanged.
 */
#include "OrvoDataIPAddress.h"

#include "OrvoPduStream.h"

int COrvoDataIPAddress::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    writer << static_cast<unsigned char>(0);
    return writer.GetResult();
}

int COrvoDataIPAddress::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    unsigned char ignored = 0;
    reader >> ignored;
    return reader.GetResult();
}
