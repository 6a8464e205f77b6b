/*
 * Queues encoded media messages per stream and thins the queue when it fills faster than it is
 * emptied. A CreatePackage factory duplicates a message and reads the fields that tell where a
 * frame starts and ends; Push takes ownership, applies the buffer's drop rules and appends; Get
 * shows the head and Erase removes it. Frame counts rise when a last package is queued and fall
 * when one is removed. The drop rules depend on them, so a count that would go below zero clears
 * the whole buffer. Clear also restarts the wait for a key frame, which the video and media-play
 * buffers honour.
 */
#include "videobuffer.h"

#include <stdio.h>

#include <iterator>
#include <new>

#include "RtDebug.h"
#include "RtLog.h"

namespace {

// Offsets of the frame fields from the start of the encoded message.
enum : unsigned {
    // The sharing and media-play offsets overlap because each package class reads its own layout.
    // The furthest field of each class ends exactly at its MIN_LENGTH: the video timestamp takes
    // bytes 5 to 8 after the header, hence APP_DATA_HEADER + 9.
    VIDEO_MARKER_AT = CDataPackage::APP_DATA_HEADER + 2,
    VIDEO_SEQUENCE_AT = CDataPackage::APP_DATA_HEADER + 3,
    VIDEO_TIMESTAMP_AT = CDataPackage::APP_DATA_HEADER + 5,
    AS_COUNT_AT = CDataPackage::APP_DATA_HEADER + 8,
    AS_INDEX_AT = CDataPackage::APP_DATA_HEADER + 9,
    MP_SEQUENCE_ID_AT = CDataPackage::APP_DATA_HEADER + 8,
    MP_INDEX_AT = CDataPackage::APP_DATA_HEADER + 24,
    MP_MARK_AT = CDataPackage::APP_DATA_HEADER + 28,
};

// Shifts earlier bytes up as each new one arrives: 0x12, 0x34 gives 0x1234. More than four bytes
// would push the first ones out of the result.
unsigned BigEndian(unsigned char const* aBytes, unsigned aCount) {
    unsigned value = 0;
    for (unsigned i = 0; i < aCount; ++i) value = (value << 8) | aBytes[i];
    return value;
}

// The last byte is cast before its shift because it would otherwise be promoted to int, and a
// value of 0x80 or more shifted by 24 does not fit a signed int.
unsigned LittleEndian32(unsigned char const* aBytes) {
    return aBytes[0] | (aBytes[1] << 8) | (aBytes[2] << 16) | (static_cast<unsigned>(aBytes[3]) << 24);
}

// Process-wide package numbers of the sharing and media-play frames (conference's thread only).
unsigned short s_asSequence = 0;
// Shared by all media-play streams, so the numbers within one stream can have gaps when several
// are active. After 65535 it wraps to 0.
unsigned short s_mpSequence = 0;

// Common exit of the factories: a package whose fields could not all be read is deleted here,
// which also releases its duplicated block.
template <class PackageT>
PackageT* Made(PackageT* aPackage, bool aComplete) {
    if (aComplete) return aPackage;
    delete aPackage;
    return nullptr;
}

}  // namespace

// ---- packages

CDataPackage::CDataPackage() : m_pBlock(nullptr), m_priority(DATA_PRIORITY_LOW), m_dataFlag(0), m_sequence(0) {}

// Each package destroys its own chain, so a copy needs its own duplicate; sharing the pointer
// would release the same chain twice.
CDataPackage::CDataPackage(CDataPackage const& aOther)
    : m_pBlock(aOther.m_pBlock ? aOther.m_pBlock->DuplicateChained() : nullptr),
      m_priority(aOther.m_priority),
      m_dataFlag(aOther.m_dataFlag),
      m_sequence(aOther.m_sequence) {}

// The source is duplicated before the old chain is released, and self-assignment leaves early,
// since releasing first would destroy the very chain to be copied.
CDataPackage& CDataPackage::operator=(CDataPackage const& aOther) {
    if (this == &aOther) return *this;
    CRtMessageBlock* pCopy = aOther.m_pBlock ? aOther.m_pBlock->DuplicateChained() : nullptr;
    if (m_pBlock) m_pBlock->DestroyChained();
    m_pBlock = pCopy;
    m_priority = aOther.m_priority;
    m_dataFlag = aOther.m_dataFlag;
    m_sequence = aOther.m_sequence;
    return *this;
}

CDataPackage::~CDataPackage() {
    if (m_pBlock) m_pBlock->DestroyChained();
}

// CASPackage does not override this, so sharing packages add no text of their own to trace lines.
CRtString CDataPackage::DumpInfo(bool) const {
    return CRtString();
}

// Meant for a package that has no block yet: the pointer is overwritten without releasing an
// earlier one.
bool CDataPackage::Init(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock const& aEncoded) {
    m_priority = aPriority;
    m_dataFlag = aDataFlag;
    m_pBlock = aEncoded.DuplicateChained();
    RT_ASSERTE_RETURN(m_pBlock, false);
    return true;
}

// Uses m_pBlock unchecked, so Init must have succeeded first. The factories ensure this by
// chaining Init and the reads with &&, which stops at the first failure.
bool CDataPackage::ReadField(char const* aWhere, unsigned aOffset, void* aOut, unsigned aCount) const {
    int rv = m_pBlock->Peek(aOut, aCount, aOffset, nullptr);
    if (rv == RT_OK) return true;
    RT_WARNING_TRACE_THIS(aWhere << ", read field failed, ret=" << rv << ",offset=" << aOffset);
    return false;
}

CVideoPackage::CVideoPackage() : m_timestamp(0), m_prevTimestamp(0), m_frameCount(0), m_marker(false) {}

// The sequence number comes from the message itself, unlike the sharing and media-play packages,
// which are numbered locally. The caller keeps aEncoded; the package holds a duplicate.
CVideoPackage* CVideoPackage::CreatePackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded) {
    RT_ASSERTE_RETURN(aEncoded.GetChainedLength() >= MIN_LENGTH, nullptr);
    CVideoPackage* pPackage = new (std::nothrow) CVideoPackage();
    RT_ASSERTE_RETURN(pPackage, nullptr);
    unsigned char marker = 0;
    unsigned char sequence[2] = {0, 0};
    unsigned char timestamp[4] = {0, 0, 0, 0};
    bool const read = pPackage->Init(aPriority, aDataFlag, aEncoded) &&
                      pPackage->ReadField("CVideoPackage::CreatePackage", VIDEO_MARKER_AT, &marker, 1) &&
                      pPackage->ReadField("CVideoPackage::CreatePackage", VIDEO_SEQUENCE_AT, sequence, 2) &&
                      pPackage->ReadField("CVideoPackage::CreatePackage", VIDEO_TIMESTAMP_AT, timestamp, 4);
    // The top bit marks the last package of a frame: 0xE0 & 0x80 is nonzero, 0x60 & 0x80 is zero.
    // After a failed read these fields may come from the zeroed arrays, but Made then deletes the
    // package.
    pPackage->m_marker = (marker & 0x80) != 0;
    pPackage->m_sequence = static_cast<unsigned short>(BigEndian(sequence, 2));
    pPackage->m_timestamp = BigEndian(timestamp, 4);
    return Made(pPackage, read);
}

CRtString CVideoPackage::DumpInfo(bool aFull) const {
    char text[96];
    if (aFull)
        snprintf(text, sizeof(text), " %d f-%d c-%d m=%d ts=%d", m_sequence, m_dataFlag, m_frameCount, m_marker ? 1 : 0,
                 static_cast<int>(m_timestamp));
    else
        snprintf(text, sizeof(text), " %d", m_sequence);
    return text;
}

CASPackage::CASPackage() : m_count(0), m_index(0) {}

CASPackage* CASPackage::CreatePackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded) {
    RT_ASSERTE_RETURN(aEncoded.GetChainedLength() >= MIN_LENGTH, nullptr);
    CASPackage* pPackage = new (std::nothrow) CASPackage();
    RT_ASSERTE_RETURN(pPackage, nullptr);
    bool const read = pPackage->Init(aPriority, aDataFlag, aEncoded) &&
                      pPackage->ReadField("CASPackage::CreatePackage", AS_COUNT_AT, &pPackage->m_count, 1) &&
                      pPackage->ReadField("CASPackage::CreatePackage", AS_INDEX_AT, &pPackage->m_index, 1);
    // Numbers frames rather than packages: a frame of three packages gets n, 0, 0. A failed read
    // uses up no number.
    if (read) pPackage->m_sequence = pPackage->m_index == 0 ? ++s_asSequence : 0;
    return Made(pPackage, read);
}

// With index 0 and a nonzero mark, a default package counts as both the first and the last of its
// frame.
CMPPackage::CMPPackage() : m_sequenceId(0), m_index(0), m_mark(1) {}

CMPPackage* CMPPackage::CreatePackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded) {
    RT_ASSERTE_RETURN(aEncoded.GetChainedLength() >= MIN_LENGTH, nullptr);
    CMPPackage* pPackage = new (std::nothrow) CMPPackage();
    RT_ASSERTE_RETURN(pPackage, nullptr);
    unsigned char sequenceId[4] = {0, 0, 0, 0};
    unsigned char index[4] = {0, 0, 0, 0};
    unsigned char mark[4] = {0, 0, 0, 0};
    bool const read = pPackage->Init(aPriority, aDataFlag, aEncoded) &&
                      pPackage->ReadField("CMPPackage::CreatePackage", MP_SEQUENCE_ID_AT, sequenceId, 4) &&
                      pPackage->ReadField("CMPPackage::CreatePackage", MP_INDEX_AT, index, 4) &&
                      pPackage->ReadField("CMPPackage::CreatePackage", MP_MARK_AT, mark, 4);
    // Every package gets its own number here, and one that could not be read leaves no gap.
    if (read) {
        pPackage->m_sequenceId = LittleEndian32(sequenceId);
        pPackage->m_index = LittleEndian32(index);
        pPackage->m_mark = LittleEndian32(mark);
        pPackage->m_sequence = ++s_mpSequence;
    }
    return Made(pPackage, read);
}

CRtString CMPPackage::DumpInfo(bool aFull) const {
    char text[96];
    if (aFull)
        snprintf(text, sizeof(text), " %d f-%d i-%d m=%d", m_sequence, m_dataFlag, static_cast<int>(m_index),
                 static_cast<int>(m_mark));
    else
        snprintf(text, sizeof(text), " %d", m_sequence);
    return text;
}

// ---- the drop buffer

CDropBuffer::CDropBuffer() : m_frameCount(0), m_iFrameCount(0), m_waitForI(true) {}

CDropBuffer::~CDropBuffer() {
    // The base part alone: a subclass's own fields are gone by now.
    for (CDataPackage* pPackage : m_buffPackages) delete pPackage;
    m_buffPackages.clear();
}

void CDropBuffer::Push(CDataPackage* aPackage) {
    RT_ASSERTE_RETURN_VOID(aPackage);
    CountAndAppend(aPackage);
}

// A frame is counted when its last package arrives, so an unfinished frame at the tail is in the
// list but not in the counts.
void CDropBuffer::CountAndAppend(CDataPackage* aPackage) {
    if (aPackage->IsTheLastPackage()) {
        ++m_frameCount;
        if (aPackage->IsIFrame()) ++m_iFrameCount;
    }
    m_buffPackages.push_back(aPackage);
}

// The package leaves the list before the counts are adjusted, because Erase_FrameCount may clear
// the buffer and free everything still listed; this one would then be deleted twice.
void CDropBuffer::Erase(CDataPackage* aPackage) {
    RT_ASSERTE_RETURN_VOID(!m_buffPackages.empty());
    RT_ASSERTE_RETURN_VOID(*m_buffPackages.begin() == aPackage);
    m_buffPackages.pop_front();
    if (aPackage->IsTheLastPackage()) Erase_FrameCount(aPackage);
    delete aPackage;
}

// Expects aPackage to be off the list already and leaves it to the caller to delete. Clear is
// virtual, so a subclass's state is reset too. After false, every iterator into the list except
// end() is invalid and the walk must stop.
bool CDropBuffer::Erase_FrameCount(CDataPackage* aPackage) {
    if (m_frameCount == 0 || (aPackage->IsIFrame() && m_iFrameCount == 0)) {
        RT_WARNING_TRACE_THIS("CDropBuffer::Erase_FrameCount, buf: " << DumpInfo() << ",cur:" << aPackage->DumpInfo(true));
        Clear();
        return false;
    }
    --m_frameCount;
    if (aPackage->IsIFrame()) --m_iFrameCount;
    return true;
}

void CDropBuffer::Clear() {
    RT_INFO_TRACE_THIS("CDropBuffer::Clear, m_buffPackages=" << static_cast<unsigned>(m_buffPackages.size()));
    for (CDataPackage* pPackage : m_buffPackages) delete pPackage;
    m_buffPackages.clear();
    m_frameCount = 0;
    m_iFrameCount = 0;
    m_waitForI = true;
}

CDataPackage* CDropBuffer::Get() {
    return m_buffPackages.empty() ? nullptr : m_buffPackages.front();
}

CRtString CDropBuffer::DumpInfo() {
    char text[96];
    snprintf(text, sizeof(text), " Buff: f-%d i-%d pkg=%d", m_frameCount, m_iFrameCount,
             static_cast<int>(m_buffPackages.size()));
    return text;
}

// The first package of a key frame ends the wait, and Clear starts it again. Until then packages
// are freed, as predicted frames cannot be decoded without the key frame they build on. After
// false the caller must not touch aPackage.
bool CDropBuffer::AcceptAfterWait(CDataPackage* aPackage, char const* aWhere) {
    if (!m_waitForI) return true;
    if (aPackage->IsIFrame() && aPackage->IsTheFirstPackage()) {
        m_waitForI = false;
        return true;
    }
    RT_INFO_TRACE_THIS(aWhere << aPackage->DumpInfo(true));
    delete aPackage;
    return false;
}

// With aShortFrames 3, a buffer of 3 frames and 1 key frame turns a count of 5 into 6; a fourth
// frame or a second key frame turns it into 0.
unsigned CDropBuffer::NextCongestionCount(unsigned aCount, unsigned aShortFrames) const {
    return (m_frameCount > aShortFrames || m_iFrameCount > 1) ? 0 : aCount + 1;
}

// aStop is asked before each package and sees the counts as already lowered by earlier removals.
// The package is unlinked before Erase_FrameCount, which may clear the list; in that case the
// iterator is dead and the walk returns at once.
template <class StopT, class DropT>
bool CDropBuffer::DropForward(PackageList::iterator aFrom, StopT aStop, DropT aDrop) {
    PackageList::iterator it = aFrom;
    while (it != m_buffPackages.end() && !aStop(*it)) {
        CDataPackage* pPackage = *it;
        if (!aDrop(pPackage)) {
            ++it;
            continue;
        }
        it = m_buffPackages.erase(it);
        bool const counted = !pPackage->IsTheLastPackage() || Erase_FrameCount(pPackage);
        delete pPackage;
        if (!counted) return false;
    }
    return true;
}

// Packages skipped here belong to a frame whose start has already left the head, so the callers
// let the rest of that frame go out.
CDropBuffer::PackageList::iterator CDropBuffer::FirstFrameStart() {
    PackageList::iterator it = m_buffPackages.begin();
    while (it != m_buffPackages.end() && !(*it)->IsTheFirstPackage()) ++it;
    return it;
}

// With aKeep 0 and two complete frames followed by an unfinished one, both complete frames go, the
// count reaches 0 and the unfinished frame stays. If the rest of a begun frame sits at the head,
// it still counts as 1, so 0 is not reached and everything after it is dropped.
void CDropBuffer::DropFramesFromFirstStart(unsigned aKeep) {
    DropForward(
        FirstFrameStart(),
        [this, aKeep](CDataPackage* aPackage) { return aPackage->IsTheFirstPackage() && m_frameCount <= aKeep; },
        [](CDataPackage*) { return true; });
}

// With aKeep 1 and key frames K1, K2, K3 separated by P frames, removing K1 and K2 lowers the key
// count from 3 to 1, and the walk stops at the start of K3. The P frames in between go as well.
void CDropBuffer::DropUntilKeyFrame(unsigned aKeep) {
    DropForward(
        FirstFrameStart(),
        [this, aKeep](CDataPackage* aPackage) {
            return aPackage->IsIFrame() && aPackage->IsTheFirstPackage() && m_iFrameCount <= aKeep;
        },
        [](CDataPackage*) { return true; });
}

// Walks backward from the newest complete key frame, so the frames nearest to it go first and the
// older ones keep an unbroken run. With 12 P frames before one key frame and aKeep 8, the five
// nearest go and 8 frames remain. Frames after the key frame are not touched, so the count can
// stay above aKeep.
template <class RemovableT>
void CDropBuffer::DropBeforeNewestKey(unsigned aKeep, RemovableT aRemovable) {
    PackageList::iterator endPoint = m_buffPackages.end();
    for (PackageList::reverse_iterator rit = m_buffPackages.rbegin(); rit != m_buffPackages.rend(); ++rit) {
        if ((*rit)->IsIFrame() && (*rit)->IsTheLastPackage()) {
            // base() of a reverse iterator points one past its element, so prev gives the key
            // frame's last package itself.
            endPoint = std::prev(rit.base());
            break;
        }
    }
    if (endPoint == m_buffPackages.end()) return;
    // The first non-key frame that starts before the end point: what lies before it is being sent.
    PackageList::iterator guard = m_buffPackages.begin();
    while (guard != endPoint && !((*guard)->IsTheFirstPackage() && !(*guard)->IsIFrame())) ++guard;
    if (guard == endPoint) return;
    bool const guardIsHead = guard == m_buffPackages.begin();
    // The walk stops one package before the guard, so the guard's own frame can still be removed.
    // When the guard is the head there is no such position; end() then stands for "no stop", and
    // atHead ends the walk.
    PackageList::iterator const stopAt = guardIsHead ? m_buffPackages.end() : std::prev(guard);
    PackageList::iterator it = endPoint;
    for (;;) {
        CDataPackage* pPackage = *it;
        if (it == stopAt) return;
        // Tested at a frame's last package, which is the first one met when walking backward, so a
        // frame whose removal has begun is removed down to its start.
        if (pPackage->IsTheLastPackage() && m_frameCount <= aKeep) return;
        bool const atHead = it == m_buffPackages.begin();
        // Taken before the erase, which invalidates it. If Erase_FrameCount clears the list, this
        // iterator is lost too, hence the return below.
        PackageList::iterator const before = atHead ? m_buffPackages.end() : std::prev(it);
        if (aRemovable(pPackage)) {
            m_buffPackages.erase(it);
            // Counted off at its end, as every removal does, so that the counts always match the list
            // even for a frame whose packages carry different flags.
            bool const counted = !pPackage->IsTheLastPackage() || Erase_FrameCount(pPackage);
            delete pPackage;
            if (!counted) return;
        }
        if (atHead) return;
        it = before;
    }
}

CRtString CDropBuffer::SequenceRange() const {
    if (m_buffPackages.empty()) return " buff[]";
    char text[64];
    snprintf(text, sizeof(text), " buff[%d-%d]", m_buffPackages.front()->GetSequence(),
             m_buffPackages.back()->GetSequence());
    return text;
}

// ---- video

CVideoBuffer::CVideoBuffer(CVideoBufferMgt& aOwner)
    : m_owner(aOwner),
      m_prevTimestamp(0),
      m_countOneFrame(0),
      m_congestion(false),
      m_congestionFrameCount(0),
      m_drop(aOwner.GetDropSwitch()),
      m_siPackageCount(0),
      m_nextIsFirst(true) {
    // m_drop takes the owner's switch as it is now. Later, Push asks the switch again before
    // PassDropRules, while CheckDrop depends on m_drop.
    RT_INFO_TRACE_THIS("CVideoBuffer::CVideoBuffer, drop=" << (m_drop ? 1 : 0));
}

CVideoBuffer::~CVideoBuffer() {
    RT_INFO_TRACE_THIS("CVideoBuffer::~CVideoBuffer, pdu=" << static_cast<unsigned>(m_buffPackages.size()));
    // Within a destructor the virtual call resolves to this class's Clear. The base destructor
    // then finds an empty list.
    Clear();
}

void CVideoBuffer::ResetVideo() {
    m_prevTimestamp = 0;
    m_countOneFrame = 0;
    m_congestion = false;
    m_congestionFrameCount = 0;
    m_drop = true;
    m_siPackageCount = 0;
    m_nextIsFirst = true;
}

// Also reached from Erase_FrameCount through the virtual call, so a count mismatch resets the
// order check and the congestion state along with the list.
void CVideoBuffer::Clear() {
    CDropBuffer::Clear();
    ResetVideo();
}

CRtString CVideoBuffer::DumpInfo() {
    char text[256];
    snprintf(text, sizeof(text),
             " Video: prevTimestamp-%d countOneFrame-%d congestion=%d congestionFrameCount=%d drop=%d "
             "siPackageCount=%d pushPackage=%s nextIsFirst=%d",
             static_cast<int>(m_prevTimestamp), m_countOneFrame, m_congestion ? 1 : 0,
             static_cast<int>(m_congestionFrameCount), m_drop ? 1 : 0, static_cast<int>(m_siPackageCount), "",
             m_nextIsFirst ? 1 : 0);
    return CDropBuffer::DumpInfo() + text;
}

// First decides whether dropping is on, from the mix of SI and other frames, then applies
// congestion to the package. It runs before the package is queued, so the frame counts it sees do
// not include it.
bool CVideoBuffer::PassDropRules(CVideoPackage* aPackage) {
    unsigned const flag = aPackage->GetDataFlag();
    if (flag != MEDIA_FLAG_VIDEO_SI && !m_drop) {
        m_drop = true;
        m_siPackageCount = 0;
        RT_INFO_TRACE_THIS("CVideoBuffer Push, receive si other frame, begin drop frame! frameType=" << flag);
    } else if (flag == MEDIA_FLAG_VIDEO_SI && m_drop) {
        // The list grows with each queued SI package just as the count does, so with 4 packages
        // waiting the count catches up only after packages have left. With an empty buffer the
        // first SI package is enough.
        if (++m_siPackageCount >= m_buffPackages.size()) {
            m_drop = false;
            RT_INFO_TRACE_THIS("CVideoBuffer Push, buffer if fill with si other frame, stop drop frame!");
        }
    }
    if (!m_congestion) return true;
    if (aPackage->IsTheLastPackage()) m_congestionFrameCount = NextCongestionCount(m_congestionFrameCount, SHORT_FRAMES);
    // The count must reach 11 calm frame ends, and then a key frame is needed to leave congestion:
    // P frames after the dropped ones would lack their reference.
    if (m_congestionFrameCount > CALM_FRAMES && aPackage->IsIFrame()) {
        m_congestion = false;
        m_congestionFrameCount = 0;
        RT_INFO_TRACE_THIS("CVideoBuffer Congestion, cancel in push!");
    }
    if (m_congestion && (flag == MEDIA_FLAG_VIDEO_P0 || flag == MEDIA_FLAG_VIDEO_P1)) {
        // Discarded packages still move the timestamp on, so the next package is compared with its
        // real predecessor in the stream.
        m_prevTimestamp = aPackage->GetTimestamp();
        delete aPackage;
        return false;
    }
    return true;
}

// aPackage must be a CVideoPackage. The previous timestamp is set first because IsTheFirstPackage
// compares against it, and both the key frame wait and the order check rely on that answer.
void CVideoBuffer::Push(CDataPackage* aPackage) {
    RT_ASSERTE_RETURN_VOID(aPackage);
    CVideoPackage* pPackage = static_cast<CVideoPackage*>(aPackage);
    pPackage->SetPrevTimestamp(m_prevTimestamp);
    if (!AcceptAfterWait(pPackage, "CVideoBuffer Push, not expect first i frame, cur pkg: ")) return;
    if (m_owner.GetDropSwitch() && !PassDropRules(pPackage)) return;
    ++m_countOneFrame;
    m_prevTimestamp = pPackage->GetTimestamp();
    m_buffPackages.push_back(pPackage);
    // A start is expected exactly after a last package. A new timestamp before the marker, or the
    // old one after it, means the frame is broken, so everything is cleared. The package is
    // already in the list, so Clear frees it too.
    if (m_nextIsFirst != pPackage->IsTheFirstPackage()) {
        RT_WARNING_TRACE_THIS("CVideoBuffer Push, clear, check error. " << DumpInfo() << pPackage->DumpInfo(true));
        Clear();
        return;
    }
    if (!pPackage->IsTheLastPackage()) {
        m_nextIsFirst = false;
        return;
    }
    pPackage->SetFrameCount(m_countOneFrame);
    m_countOneFrame = 0;
    m_nextIsFirst = true;
    ++m_frameCount;
    if (pPackage->IsIFrame()) ++m_iFrameCount;
    // Runs at frame ends, when the counts cover everything in the list.
    if (m_drop) CheckDrop();
}

// The 31st frame starts congestion and removes the P0 and P1 frames. From then on, more than 12
// frames trigger a second stage: with one or two key frames, other frames before the newest key
// frame go until 8 frames remain; with three or more, DropAllFrame cuts back to the newest key
// frame.
void CVideoBuffer::CheckDrop() {
    if (!m_congestion) {
        if (m_frameCount <= CONGEST_FRAMES) return;
        DropAllP0P1Frame();
        m_congestion = true;
        return;
    }
    if (m_frameCount <= CONGESTED_FULL_FRAMES || m_iFrameCount < 1) return;
    if (m_iFrameCount <= 2)
        DropBeforeNewestKey(CONGESTED_KEEP, [](CDataPackage* aPackage) { return !aPackage->IsIFrame(); });
    else
        DropAllFrame(1);
}

// Starts at the first P0 or P1 package that begins a frame, so the remainder of such a frame at
// the head is still sent. Other frames are stepped over and stay counted.
void CVideoBuffer::DropAllP0P1Frame() {
    auto const isP0P1 = [](CDataPackage* aPackage) {
        return aPackage->GetDataFlag() == MEDIA_FLAG_VIDEO_P0 || aPackage->GetDataFlag() == MEDIA_FLAG_VIDEO_P1;
    };
    PackageList::iterator from = m_buffPackages.begin();
    while (from != m_buffPackages.end() && !(isP0P1(*from) && (*from)->IsTheFirstPackage())) ++from;
    DropForward(
        from, [this](CDataPackage* aPackage) { return aPackage->IsTheFirstPackage() && m_frameCount == 0; }, isP0P1);
}

void CVideoBuffer::DropAllFrame(unsigned aKeep) {
    RT_WARNING_TRACE_THIS("CVideoBuffer DropAllFrame, drop all frame until "
                          << aKeep << " i frame: frame=" << m_frameCount << ", iFrames=" << m_iFrameCount
                          << ", pdu=" << static_cast<unsigned>(m_buffPackages.size()) << SequenceRange());
    // The rest of a begun key frame K1 still counts as a key frame but cannot be dropped. With K2
    // and K3 behind it, aKeep 1 would remove both before the count fell to 1; aKeep 2 removes K2
    // and stops at K3.
    CDataPackage* pHead = Get();
    // A key frame already being sent is kept beside the newest one.
    if (aKeep == 1 && pHead && pHead->IsIFrame() && !pHead->IsTheFirstPackage()) aKeep = 2;
    DropUntilKeyFrame(aKeep);
}

// ---- application sharing

CASBuffer::CASBuffer() {
    RT_INFO_TRACE_THIS("CASBuffer::CASBuffer, ");
}

CASBuffer::~CASBuffer() {
    RT_INFO_TRACE_THIS("CASBuffer::~CASBuffer, ");
    Clear();
}

void CASBuffer::Push(CDataPackage* aPackage) {
    RT_ASSERTE_RETURN_VOID(aPackage);
    // Runs before the new package is appended, so the new key frame is not among those dropped.
    // Later packages of the same key frame have a nonzero index and do not trigger it again.
    if (aPackage->IsIFrame() && aPackage->IsTheFirstPackage() && m_frameCount >= 1) DropFramesFromFirstStart(0);
    CountAndAppend(aPackage);
}

// ---- media play

CMPBuffer::CMPBuffer() : m_congestion(false), m_congestionFrameCount(0) {
    RT_INFO_TRACE_THIS("CMPBuffer::CMPBuffer, ");
}

CMPBuffer::~CMPBuffer() {
    RT_INFO_TRACE_THIS("CMPBuffer::~CMPBuffer, ");
    Clear();
}

// The base part also restarts the key frame wait, so the next package accepted must begin a key
// frame.
void CMPBuffer::Clear() {
    CDropBuffer::Clear();
    m_congestion = false;
    m_congestionFrameCount = 0;
}

void CMPBuffer::Push(CDataPackage* aPackage) {
    RT_ASSERTE_RETURN_VOID(aPackage);
    if (!AcceptAfterWait(aPackage, "CMPBuffer Push, not expect first i frame, cur pkg: ")) return;
    // The calm count is advanced before the discard below, so the ends of discarded frames count
    // too. Key frames are queued even during congestion, and the first key package seen with a
    // count above 10 ends it.
    if (m_congestion) {
        if (aPackage->IsTheLastPackage())
            m_congestionFrameCount = NextCongestionCount(m_congestionFrameCount, SHORT_FRAMES);
        if (!aPackage->IsIFrame()) {
            delete aPackage;
            return;
        }
        if (m_congestionFrameCount > CALM_FRAMES) {
            m_congestion = false;
            m_congestionFrameCount = 0;
        }
    }
    CountAndAppend(aPackage);
    if (aPackage->IsTheLastPackage()) CheckDrop();
}

// Needs a key frame, since the removal works back from one. With a key frame, 19 P frames and
// another key frame, the 21 frames exceed 20 and the ten P frames nearest the newer key frame go,
// leaving 11. While congested, a fourth key frame makes the buffer drop back to the newest one.
void CMPBuffer::CheckDrop() {
    if (!m_congestion) {
        if (m_frameCount <= CONGEST_FRAMES || m_iFrameCount < 1) return;
        DropBeforeNewestKey(KEEP_FRAMES, [](CDataPackage* aPackage) { return aPackage->GetDataFlag() == MEDIA_FLAG_MP_P; });
        m_congestion = true;
        return;
    }
    if (m_iFrameCount <= CONGESTED_KEYS) return;
    RT_WARNING_TRACE_THIS("CMPBuffer DropAllFrame, drop i frame until "
                          << 1 << " i frame: frame=" << m_frameCount << ", iFrames=" << m_iFrameCount
                          << ", pdu=" << static_cast<unsigned>(m_buffPackages.size()) << SequenceRange());
    DropUntilKeyFrame(1);
}

// ---- the video buffers of a session

CVideoBufferMgt::CVideoBufferMgt() : m_dropSwitch(true) {}

CVideoBufferMgt::~CVideoBufferMgt() {
    ClearBuffers();
}

// The manager keeps ownership; the pointer is valid until DeleteBuffer or ClearBuffers. The map
// entry is made after the allocation check, so a failed allocation leaves no null entry for
// DumpInfo to follow.
CVideoBuffer* CVideoBufferMgt::GetBuffer(COrvoSID const& aId) {
    auto found = m_buffers.find(aId);
    if (found != m_buffers.end()) return found->second;
    CVideoBuffer* buffer = new (std::nothrow) CVideoBuffer(*this);
    RT_ASSERTE_RETURN(buffer, nullptr);
    m_buffers[aId] = buffer;
    RT_INFO_TRACE_THIS("CVideoBufferMgt::GetBuffer, create buffer: bufID=" << aId << ", bufPtr=" << (void*)buffer);
    return buffer;
}

// Frees the packages still queued in the buffer as well. An unknown id is ignored.
void CVideoBufferMgt::DeleteBuffer(COrvoSID const& aId) {
    auto found = m_buffers.find(aId);
    if (found == m_buffers.end()) return;
    RT_INFO_TRACE_THIS("CVideoBufferMgt::DeleteBuffer, delete buffer: bufID=" << aId);
    delete found->second;
    m_buffers.erase(found);
}

void CVideoBufferMgt::ClearBuffers() {
    for (auto& entry : m_buffers) delete entry.second;
    m_buffers.clear();
}

// The map is unordered, so the buffers appear in no particular order, and the text does not name
// their ids.
CRtString CVideoBufferMgt::DumpInfo() {
    CRtString text;
    for (auto& entry : m_buffers) text += entry.second->DumpInfo();
    return text;
}
