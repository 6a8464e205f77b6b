// Feeds arbitrary bytes to a share-data group's dispatch, as a link receives them from its one
// member, over a temporary block store. Each input gets a fresh group (one known file, one member)
// on a user thread, which then lets the group go: no state outlives an input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "FakeSDUser.h"
#include "IFileManager.h"
#include "RtEvent.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "SDGroup.h"
#include "sdpdu.h"

namespace {

class CCall : public IRtEvent {
public:
    CCall(char const* aData, unsigned aSize) : m_pData(aData), m_nSize(aSize) {}
    int OnEventFire() override {
        CRtAutoPtr<rttest::CTestSDGroup> group(new rttest::CTestSDGroup(CSDGroupInfo("fuzz")));
        group->SetLocalNodeID(COrvoSID(0x05000101));
        tagFileInfo file;
        file.fileHandle = 7;
        file.fileID = GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
        file.fileName = "fuzz";
        file.flag = tagFileInfo::FILE_FLAG_TEMPORARY;
        file.blockBeg = 1;
        file.num = 8;
        group->OnUpdateFileInfo({file});
        CRtMessageBlock block(m_nSize, m_pData, 0, m_nSize);
        unsigned short type = 0;
        CSDPduBase::PeekType(block, type);
        // The member is the node the message names as its source, so that the handlers go all the way.
        CRtAutoPtr<rttest::CFakeSDUser> user(new rttest::CFakeSDUser(SourceOf(), group.Get()));
        group->OnUserJoin(user.Get());
        group->ProcessShareData(type, block);
        group->Destory();
        return 0;
    }

private:
    // The word of the source identifier, behind the type and the destination.
    COrvoSID SourceOf() const {
        unsigned word = 0;
        for (int i = 3; i >= 0; --i) word = (word << 8) | (m_nSize > 14u + i ? static_cast<unsigned char>(m_pData[14 + i]) : 0);
        return COrvoSID(word);
    }
    char const* m_pData;
    unsigned m_nSize;
};

CRtThread* GroupThread() {
    static CRtThread* s_thread = [] {
        CRtThread* thread = nullptr;
        CRtThreadManager::Instance()->CreateUserTaskThread(thread);
        static std::string const s_dir = [] {
            char pattern[] = "/tmp/sdgroup_fuzz_XXXXXX";
            char* dir = ::mkdtemp(pattern);
            return std::string(dir ? dir : "/tmp");
        }();
        struct CInit : IRtEvent {
            int OnEventFire() override { return IFileManager::Instance()->Initialize(s_dir.c_str(), 0, 0); }
        };
        thread->GetEventQueue()->SendEvent(new CInit);
        return thread;
    }();
    return s_thread;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    GroupThread()->GetEventQueue()->SendEvent(new CCall(reinterpret_cast<char const*>(aData), static_cast<unsigned>(aSize)));
    return 0;
}
