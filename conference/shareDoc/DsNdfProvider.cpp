#include "DsNdfProvider.h"

#include "DsPdu.h"
#include "EMArchive.h"
#include "RtLog.h"

int CDsNdfProvider::Handle_NDF_Pdu(CEMMemArchive& aArchive) {
    int position = aArchive.Tell();
    CDsPduBase header;
    header.SerializeFromArchive(aArchive);
    aArchive.Seek(CEMArchive::ILSeekBegin, position);
    RT_INFO_TRACE("CDsNdfProvider::Handle_NDF_Pdu(CDsMemArchive& dataArchive),GetPduType" << header.GetPduType()
                                                                                           << ", not handled yet ds="
                                                                                           << (void*)&m_Ds);
    return 0;
}
