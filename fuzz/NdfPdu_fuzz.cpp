// Feeds arbitrary bytes to the reader of every NDF message, rewrites whatever is accepted and
// reads it again; the embeds an annotation message or a page message carries are read as the
// receiver reads them.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "NDFObject.h"
#include "NDFPdu.h"
#include "QXAntBase.h"

namespace {

// Reads up to aCount embeds laid end to end in aData. The count may come straight from the input,
// so it is only an upper bound: a count of 1000 over bytes that hold three embeds stops after the
// third, when nothing remains, and a zero or negative count reads none. An embed that does not
// parse ends the walk.
void ReadEmbeds(unsigned char* aData, unsigned aLength, int aCount) {
    if (!aData) return;
    CNDFMemArchive archive(aData, aLength, 0);
    for (; aCount > 0 && archive.GetRemainSize(); --aCount) {
        CNDFAnnotEmbed embed;
        if (!embed.SerializeFromArchive(archive)) return;
        // Taken annotations are the taker's to release.
        if (qxnconf::CQXAntBase* annotation = embed.GetAtnObjectBase()) annotation->ReleaseObject();
        // This copy is filled through the setters instead of a read, so what they store must also
        // serialize into something the reader accepts.
        CNDFAnnotEmbed copy;
        copy.SetObjectID(embed.GetObjectID());
        copy.SetNDFAnnotEmbed(embed.GetNDFAnnotEmbed());
        copy.SetNDFAnnotEmbedData(embed.GetNDFAnnotEmbedData());
        CNDFMemArchive out;
        copy.SerializeToArchive(out);
        out.Seek(CNDFArchive::NDFSeekBegin, 0);
        CNDFAnnotEmbed back;
        if (!back.SerializeFromArchive(out)) __builtin_trap();
    }
}

// The dynamic type decides what is read: an annotation message holds one embed, a page message a
// count and then its embeds. Other messages carry none and fall through.
void ReadCarried(CNDFPduBase& aPdu) {
    if (CNDFPduAnnotation* annotation = dynamic_cast<CNDFPduAnnotation*>(&aPdu))
        return ReadEmbeds(annotation->GetAnnoData(), annotation->GetAnnoDataLength(), 1);
    CNDFPduPageAnnotations* page = dynamic_cast<CNDFPduPageAnnotations*>(&aPdu);
    // Below 4 bytes there is no whole count, and the subtraction further down would go under zero.
    // With 10 bytes, 4 are the count and 6 are left for embeds.
    if (!page || page->GetPageAnnotationsDataLength() < 4) return;
    CNDFMemArchive archive(page->GetPageAnnotationsData(), page->GetPageAnnotationsDataLength(), 0);
    int count = 0;
    archive >> count;
    ReadEmbeds(page->GetPageAnnotationsData() + 4, page->GetPageAnnotationsDataLength() - 4, count);
}

// Only acceptance is checked on the second read: a message that was read once must be readable
// again after rewriting, but its fields are not compared.
template <class Pdu>
void ReadAndRewrite(uint8_t const* aData, size_t aSize) {
    // An exact-size copy, so that any over-read shows.
    std::vector<unsigned char> bytes(aData, aData + aSize);
    CNDFMemArchive archive(bytes.data(), static_cast<unsigned>(bytes.size()), 0);
    Pdu pdu;
    if (!pdu.SerializeFromArchive(archive)) return;
    ReadCarried(pdu);
    CNDFMemArchive out;
    pdu.SerializeToArchive(out);
    // Writing and reading use the same archive, so it is rewound for the second read to start at
    // the first byte written.
    out.Seek(CNDFArchive::NDFSeekBegin, 0);
    Pdu back;
    if (!back.SerializeFromArchive(out)) __builtin_trap();
}

}  // namespace

// No byte selects a message type: all fifteen readers get the whole input, each from its own copy,
// so a rejection by one does not affect the next.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    ReadAndRewrite<CNDFPduBase>(aData, aSize);
    ReadAndRewrite<CNDFPduNewDoc>(aData, aSize);
    ReadAndRewrite<CNDFPduNewPage>(aData, aSize);
    ReadAndRewrite<CNDFPduEndDoc>(aData, aSize);
    ReadAndRewrite<CNDFPduTypeDocument>(aData, aSize);
    ReadAndRewrite<CNDFPduCurrentDocViewInfo>(aData, aSize);
    ReadAndRewrite<CNDFPduPageChange>(aData, aSize);
    ReadAndRewrite<CNDFPduGetCurrentPageInfo>(aData, aSize);
    ReadAndRewrite<CNDFPduCurrentPageInfo>(aData, aSize);
    ReadAndRewrite<CNDFPduPageRequest>(aData, aSize);
    ReadAndRewrite<CNDFPduSendPageFirst>(aData, aSize);
    ReadAndRewrite<CNDFPduAnnotation>(aData, aSize);
    ReadAndRewrite<CNDFPduPageAnnotations>(aData, aSize);
    ReadAndRewrite<CNDFPduCmd>(aData, aSize);
    ReadAndRewrite<CNDFPduCmdAnnotationFlag>(aData, aSize);
    return 0;
}
