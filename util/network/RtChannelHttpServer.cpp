/*
 * Runs the server side of one HTTP connection. Received bytes pass through the parser, which fills
 * m_RequestHead, and the content is then delivered; the getters read from that same head. In the
 * other direction the setters fill m_ResponseHead, and SendData writes it in front of the body
 * while m_bHeadPending is set. A response can also be gathered with PrepareResponse and sent as
 * one message by Response. For uploads, CUploadReader searches a complete multipart body for one
 * form field and cuts out its file name and data.
 */
#include "RtChannelHttpServer.h"

#include <strings.h>

#include "RtChannelHttpInterface.h"

namespace {

char const kNameMarker[] = "name=\"";
char const kFileNameMarker[] = "filename=\"";
char const kFormData[] = "multipart/form-data";
// The array size includes the closing NUL, so the offset derived from it is 9: eight letters plus
// one place for the equals sign.
char const kBoundaryWord[] = "boundary";
// The boundary text starts behind the word and its equals sign.
size_t const kBoundaryOffset = sizeof(kBoundaryWord);
// CR LF and the two hyphens in front of a boundary belong to no part.
size_t const kDelimiterPrefix = 4;

// The responses that never carry a body, not even an empty one with a length.
bool IsBodilessStatus(int aStatus) {
    return aStatus == 204 || aStatus == 304;
}

// Drops the directory part a client may send (either slash); "", "." and ".." name no file.
bool TakeBaseName(CRtString const& aPath, CRtString& aName) {
    // For example, "C:\dir\a.txt" and "dir/a.txt" both give "a.txt", while "dir/" leaves an empty
    // name and is refused with aName unchanged.
    size_t const slash = aPath.find_last_of("\\/");
    CRtString const name = slash == CRtString::npos ? aPath : CRtString(aPath.substr(slash + 1));
    if (name.empty() || name == "." || name == "..") return false;
    aName = name;
    return true;
}

// One pass over a multipart/form-data body for the file of one form field.
class CUploadReader {
public:
    // aChannel: named in the log.
    CUploadReader(CRtString const& aBody, CRtString const& aBoundary, CRtString const& aField,
                  void const* aChannel)
        : m_strBody(aBody), m_strBoundary(aBoundary), m_strField(aField), m_pChannel(aChannel) {}

    // Empty on success, else the reason for the log.
    CRtString Read(CRtString& aFileName, CRtString& aFileData) {
        // FindPart moves this position into the wanted part, and both later steps search from
        // there. A step runs only if the ones before it gave no reason.
        size_t part = 0;
        CRtString reason = FindPart(part);
        if (reason.empty()) reason = ReadFileName(part, aFileName);
        if (reason.empty()) reason = ReadData(part, aFileData);
        return reason;
    }

private:
    // aPos: in, where to search; out, just behind the name marker of the wanted part.
    CRtString FindPart(size_t& aPos) const {
        for (;;) {
            size_t const marker = m_strBody.find(kNameMarker, aPos);
            if (marker == CRtString::npos) return CRtString("'") + kNameMarker + "' not found!";
            size_t const name = marker + sizeof(kNameMarker) - 1;
            // The marker was found whole, so name is at most the body size and the subtraction
            // cannot wrap. Past this test the field name fits into the rest of the body.
            if (m_strBody.size() - name < m_strField.size()) return "no enough data!";
            size_t const quote = name + m_strField.size();
            // The closing quote must follow directly, otherwise the field "file" would also match
            // a part named "file2". Letter case is ignored.
            if (::strncasecmp(m_strBody.c_str() + name, m_strField.c_str(), m_strField.size()) == 0 &&
                quote < m_strBody.size() && m_strBody[quote] == '"') {
                aPos = name;
                return CRtString();
            }
            // Not the wanted field: the search goes on behind the next boundary. The position
            // grows with each round, so the loop ends at a match or at the end of the body.
            size_t const boundary = m_strBody.find(m_strBoundary, name);
            if (boundary == CRtString::npos) return "beginning boundary string not found!";
            aPos = boundary + m_strBoundary.size();
        }
    }

    CRtString ReadFileName(size_t aPart, CRtString& aFileName) const {
        size_t const marker = m_strBody.find(kFileNameMarker, aPart);
        if (marker == CRtString::npos) {
            RT_WARNING_TRACE("CRtChannelHttpServer::GetUploadFileInfo, '" << kFileNameMarker << "' not found!"
                                                                          << " this=" << m_pChannel);
            // A part without a file name is logged but is no failure: aFileName keeps its old
            // value and the data is still read.
            return CRtString();
        }
        size_t const start = marker + sizeof(kFileNameMarker) - 1;
        size_t const quote = m_strBody.find('"', start);
        if (quote == CRtString::npos) return "'\"' not found!";
        CRtString const path = m_strBody.substr(start, quote - start);
        if (!TakeBaseName(path, aFileName)) return "invalid file name:" + path;
        return CRtString();
    }

    CRtString ReadData(size_t aPart, CRtString& aFileData) const {
        size_t const blank = m_strBody.find("\r\n\r\n", aPart);
        if (blank == CRtString::npos) return "double 'cr-ln' not found!";
        size_t const start = blank + 4;
        size_t const boundary = m_strBody.find(m_strBoundary, start);
        // The data ends four characters before the boundary. With start 100 and the boundary at
        // 154, the length is 154 - 4 - 100 = 50; with the boundary at 104 the file is empty.
        // Anything nearer is refused, because the unsigned length below would wrap to a huge
        // value.
        if (boundary == CRtString::npos || boundary < start + kDelimiterPrefix)
            return "ending boundary string not found!";
        aFileData = m_strBody.substr(start, boundary - kDelimiterPrefix - start);
        return CRtString();
    }

    // These are references, so the arguments must outlive the reader. GetUploadFileInfo builds the
    // reader and calls Read in one expression, which keeps temporaries alive long enough.
    CRtString const& m_strBody;
    CRtString const& m_strBoundary;
    CRtString const& m_strField;
    void const* m_pChannel;
};

}  // namespace

CRtChannelHttpServer::CRtChannelHttpServer(IRtTransport* aTransport)
    : CRtChannelHttpBase(this), m_Parser(&m_RequestHead, this) {
    m_pTransport = aTransport;
    if (m_pTransport) m_pTransport->AddReference();
}

CRtChannelHttpServer::~CRtChannelHttpServer() {
    // The transport must not call into a deleted sink.
    Close_t(RT_OK);
    DropPreparedBody_i();
}

int CRtChannelHttpServer::OpenWithSink(IRtTransportSink* aSink) {
    m_pSink = aSink;
    if (m_bOpened) return RT_OK;
    RT_ASSERTE_RETURN(m_pTransport, RT_ERROR_NOT_INITIALIZED);
    // These defaults replace a status set before the first successful open. Later calls only
    // exchange the sink and return above, so they leave the response head alone.
    m_ResponseHead.SetStatus(200);
    m_ResponseHead.SetReason("OK");
    m_ResponseHead.SetVersion(11);
    int const rv = m_pTransport->OpenWithSink(static_cast<CRtChannelHttpBase*>(this));
    m_bOpened = RT_SUCCEEDED(rv);
    return rv;
}

int CRtChannelHttpServer::SendData(CRtMessageBlock& aData, int, int aTake, DataPriority, int) {
    RT_ASSERTE_RETURN(m_pTransport, RT_ERROR_NOT_INITIALIZED);
    // The length has to be in the head before Flatten turns it into text. Without a pending head
    // the body goes out behind an empty string, as a continuation of the message.
    if (m_bHeadPending) SetResponseLength_i(aData);
    return SendMessage_i(m_bHeadPending ? m_ResponseHead.Flatten() : CRtString(), aData, aTake,
                         "CRtChannelHttpServer");
}

void CRtChannelHttpServer::SetResponseLength_i(CRtMessageBlock& aBody) {
    // With this option on, the caller alone is responsible for a correct Content-Length.
    if (m_bLengthByCaller) return;
    // A kept-alive client finds the end of an empty response only by its length; a single head
    // is followed by the body in later sends, so it keeps the close as its end.
    if (aBody.GetChainedLength() == 0 && !m_bSingleHead && !IsBodilessStatus(m_ResponseHead.GetStatus())) {
        m_ResponseHead.SetHeader(CRtHttpAtomList::Content_Length, "0");
        return;
    }
    SetContentLength_i(m_ResponseHead, &aBody);
}

int CRtChannelHttpServer::ParserHttpProtocol_t(CRtMessageBlock& aData) {
    int const rv = ParseMessage_i(m_Parser, aData);
    if (RT_FAILED(rv)) return rv;
    return DeliverContent_i(m_Parser);
}

int CRtChannelHttpServer::Disconnect(int aReason) {
    Close_t(aReason);
    return RT_OK;
}

int CRtChannelHttpServer::SetResponseStatus(unsigned aStatus, CRtString const& aReason) {
    // A line break would end the status line early and make the rest of the reason read as header
    // lines. The check comes first, so a refused call changes neither status nor reason.
    if (HasLineBreak(aReason)) return RT_ERROR_INVALID_ARG;
    m_ResponseHead.SetStatus(static_cast<int>(aStatus));
    m_ResponseHead.SetReason(aReason);
    return RT_OK;
}

int CRtChannelHttpServer::SetOrAddResponseHeader(CRtString const& aName, CRtString const& aValue) {
    return SetHeader_i(m_ResponseHead, aName, aValue);
}

int CRtChannelHttpServer::GetRequestMethod(CRtString& aMethod) {
    return GetRequestMethod_i(aMethod);
}

int CRtChannelHttpServer::GetRequestHeader(CRtString const& aName, CRtString& aValue) {
    return GetHeader_i(m_RequestHead, aName, aValue);
}

int CRtChannelHttpServer::GetRequestPath(CRtString& aPath) {
    if (m_RequestHead.GetRequestURI().empty()) return RT_ERROR_FAILURE;
    aPath = m_RequestHead.GetRequestURI();
    return RT_OK;
}

int CRtChannelHttpServer::GetUploadFileInfo(CRtMessageBlock& aBody, CRtString const& aField,
                                            CRtString& aFileName, CRtString& aFileData) {
    CRtString type;
    m_RequestHead.GetHeader(CRtHttpAtomList::Content_Type, type);
    CRtString reason;
    CRtString boundary;
    // In "multipart/form-data; boundary=XY" the word is at 21, so the boundary text starts at 21 +
    // 9 = 30 and is "XY". A header that ends at the equals sign is refused, since an empty
    // boundary would match anywhere.
    size_t const word = type.find(kBoundaryWord);
    if (::strncasecmp(type.c_str(), kFormData, sizeof(kFormData) - 1) != 0)
        reason = "invalid Content-Type:" + type;
    else if (word == CRtString::npos || word + kBoundaryOffset >= type.size())
        reason = "boundary param not found!";
    else
        boundary = type.substr(word + kBoundaryOffset);
    if (reason.empty())
        reason = CUploadReader(aBody.FlattenChained(), boundary, aField, this).Read(aFileName, aFileData);
    // Callers should use the outputs only after RT_OK: when reading the data fails, aFileName may
    // already be filled.
    if (reason.empty()) return RT_OK;
    RT_WARNING_TRACE("CRtChannelHttpServer::GetUploadFileInfo, " << reason << " this=" << this);
    return RT_ERROR_FAILURE;
}

int CRtChannelHttpServer::PrepareResponse(CRtMessageBlock& aBody) {
    // Empty blocks are not stored, so a null m_pPreparedBody means that there is no body to send.
    if (aBody.GetChainedLength() == 0) return RT_OK;
    CRtMessageBlock* pCopy = aBody.DuplicateChained();
    if (!pCopy) return RT_ERROR_OUT_OF_MEMORY;
    if (m_pPreparedBody)
        m_pPreparedBody->Append(pCopy);
    else
        m_pPreparedBody = pCopy;
    return RT_OK;
}

int CRtChannelHttpServer::Response() {
    if (!m_pPreparedBody) {
        // The send is needed even without a body, because it is what carries the pending response
        // head.
        CRtMessageBlock empty(0U);
        return SendData(empty, 1, 0, DP_MEDIUM, 1);
    }
    int const rv = SendData(*m_pPreparedBody, 1, 0, DP_MEDIUM, 1);
    // The body is dropped whether or not the send succeeded; after a failure it has to be prepared
    // again.
    DropPreparedBody_i();
    return rv;
}

void CRtChannelHttpServer::DropPreparedBody_i() {
    if (m_pPreparedBody) m_pPreparedBody->DestroyChained();
    m_pPreparedBody = nullptr;
}

int CRtChannelHttpServer::SetOption(unsigned aCommand, void* aArg) {
    // Only these two options are kept in the parser and the request head; every other command goes
    // to the base. For both, aArg must point to an int.
    if (aCommand != RT_OPT_CHANNEL_HTTP_NO_BODY && aCommand != RT_OPT_CHANNEL_HTTP_MAX_CONTENT_LENGTH)
        return SetOption_i(aCommand, aArg);
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    int const value = *static_cast<int*>(aArg);
    if (aCommand == RT_OPT_CHANNEL_HTTP_NO_BODY)
        m_Parser.SetNoBody(value != 0);
    else
        m_RequestHead.SetMaxContentLength(value);
    return RT_OK;
}

int CRtChannelHttpServer::GetOption(unsigned aCommand, void* aArg) {
    if (aCommand != RT_OPT_CHANNEL_HTTP_NO_BODY && aCommand != RT_OPT_CHANNEL_HTTP_MAX_CONTENT_LENGTH)
        return GetOption_i(aCommand, aArg);
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    *static_cast<int*>(aArg) =
        aCommand == RT_OPT_CHANNEL_HTTP_NO_BODY ? m_Parser.GetNoBody() : m_RequestHead.GetMaxContentLength();
    return RT_OK;
}
