/*
 * Gives NDF objects their default behaviour and byte form, and turns annotation bytes into a live
 * object. Bytes set by a caller or read from an archive are copied into m_pData, and
 * BuildAnnotation makes the object from that copy. Handing the object out clears m_bOwnsAnnotation
 * but keeps the pointer, so later calls can return it without the embed releasing it.
 */
#include "NDFObject.h"

#include <string.h>

#include <new>

#include "AnnotationMgr.h"

int CNDFObject::OnCommand(int, unsigned int) {
    return 0;
}

int CNDFObject::HandleCommand(int, unsigned int) {
    return 0;
}

unsigned int CNDFObject::GetSerializeSize() {
    return 0;
}

int CNDFObject::SerializeToArchive(CNDFArchive&) {
    return 1;
}

int CNDFObject::SerializeFromArchive(CNDFArchive&) {
    return 1;
}

int CNDFObject::GetBound(tagNDFRect&) {
    return 0;
}

int CNDFObject::HitTest(long, long, unsigned int) {
    return 0;
}

int CNDFIDObject::Compare(CNDFObject* aOther) {
    // A null pointer or an object without an id header fails the cast and compares as 0; ids and
    // sizes play no part.
    CNDFIDObject* other = dynamic_cast<CNDFIDObject*>(aOther);
    return other && other->GetObjectType() == GetObjectType();
}

int CNDFIDObject::SerializeToArchive(CNDFArchive& aArchive) {
    aArchive << m_byObjectType << m_dwObjectSize << m_dwObjectID;
    return 1;
}

int CNDFIDObject::SerializeFromArchive(CNDFArchive& aArchive) {
    aArchive >> m_byObjectType >> m_dwObjectSize >> m_dwObjectID;
    // One check covers the three reads, because the failure flag stays set once a read falls
    // short.
    return aArchive.IsReadFailed() ? 0 : 1;
}

CNDFAnnotEmbed::CNDFAnnotEmbed() : m_Embed(), m_pAnnotation(nullptr), m_bOwnsAnnotation(false) {
    SetObjectType(NDF_OBJECT_TYPE_ANNOT_EMBED);
}

CNDFAnnotEmbed::~CNDFAnnotEmbed() {
    DropAnnotation();
}

void CNDFAnnotEmbed::DropAnnotation() {
    // An annotation already handed out, or set by a caller, is only forgotten here, not released.
    if (m_bOwnsAnnotation) m_pAnnotation->ReleaseObject();
    m_pAnnotation = nullptr;
    m_bOwnsAnnotation = false;
}

void CNDFAnnotEmbed::BuildAnnotation() {
    // Without bytes the current annotation stays, so one set by a caller survives
    // CreateAtnObjectBase.
    if (!m_pData) return;
    DropAnnotation();
    m_pAnnotation = CAnnotationMgr::CreateAnnotaionFromPduBuf(m_pData.get(), m_Embed.wDataLength);
    m_bOwnsAnnotation = m_pAnnotation != nullptr;
}

int CNDFAnnotEmbed::SetNDFAnnotEmbedData(unsigned char const* aBytes) {
    m_pData.reset();
    if (!m_Embed.wDataLength || !aBytes) return 0;
    m_pData.reset(new (std::nothrow) unsigned char[m_Embed.wDataLength]);
    if (!m_pData) {
        m_Embed.wDataLength = 0;
        return 0;
    }
    memcpy(m_pData.get(), aBytes, m_Embed.wDataLength);
    BuildAnnotation();
    return 1;
}

qxnconf::CQXAntBase* CNDFAnnotEmbed::CreateAtnObjectBase() {
    BuildAnnotation();
    m_bOwnsAnnotation = false;
    return m_pAnnotation;
}

void CNDFAnnotEmbed::SetAtnObjectBase(qxnconf::CQXAntBase* aAnnotation) {
    // Passing the pointer already held must not release it; the embed then only gives up
    // ownership.
    if (aAnnotation != m_pAnnotation) DropAnnotation();
    m_pAnnotation = aAnnotation;
    m_bOwnsAnnotation = false;
}

qxnconf::CQXAntBase* CNDFAnnotEmbed::GetAtnObjectBase() {
    if (!m_pAnnotation) BuildAnnotation();
    m_bOwnsAnnotation = false;
    return m_pAnnotation;
}

int CNDFAnnotEmbed::SerializeToArchive(CNDFArchive& aArchive) {
    int start = aArchive.Tell();
    unsigned short length = HeldDataLength();
    // This first header holds the place; its size may be stale until the total is known. With 20
    // data bytes and start 100, end is 136, so the size becomes 36: 16 fixed bytes plus 20.
    CNDFIDObject::SerializeToArchive(aArchive);
    aArchive << m_Embed.dwUserID << m_Embed.byAtnType << length;
    if (length) aArchive.Write(m_pData.get(), length);
    int end = aArchive.Tell();
    // The header goes out again, now with the size of the whole object.
    SetObjectSize(static_cast<unsigned int>(end - start));
    aArchive.Seek(CNDFArchive::NDFSeekBegin, start);
    CNDFIDObject::SerializeToArchive(aArchive);
    // Back to the end, or the next object would overwrite this one's data.
    aArchive.Seek(CNDFArchive::NDFSeekBegin, end);
    return 1;
}

int CNDFAnnotEmbed::SerializeFromArchive(CNDFArchive& aArchive) {
    m_pData.reset();
    DropAnnotation();
    m_Embed = tagNDFAnnotEmbed();
    CNDFIDObject::SerializeFromArchive(aArchive);
    aArchive >> m_Embed.dwUserID >> m_Embed.byAtnType >> m_Embed.wDataLength;
    unsigned short length = m_Embed.wDataLength;
    // The length stays 0 until the bytes are in place, so a failed read leaves an embed that
    // claims no data.
    m_Embed.wDataLength = 0;
    if (aArchive.IsReadFailed() || GetObjectType() != NDF_OBJECT_TYPE_ANNOT_EMBED ||
        GetObjectSize() != NDF_ANNOT_EMBED_FIXED_SIZE + static_cast<unsigned int>(length) ||
        length > aArchive.GetRemainSize()) {
        aArchive.SetReadFailed();
        return 0;
    }
    if (!length) return 1;
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[length]);
    if (!data) return 0;
    if (aArchive.Read(data.get(), length) != length) {
        aArchive.SetReadFailed();
        return 0;
    }
    m_pData = std::move(data);
    m_Embed.wDataLength = length;
    // The result is 1 even if the factory makes no annotation from the bytes; m_pAnnotation is
    // then null.
    BuildAnnotation();
    return 1;
}
