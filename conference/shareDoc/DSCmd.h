// The document-sharing command objects exchanged with the application, in both directions, and the
// factory that makes the ones the bridge builds by type number. Text and byte pointers in a command
// are borrowed: the command never frees them.
#pragma once

// The numbers are the run-time identity of a command: CreateCmd switches on them, and each
// concrete class hands its own to the base constructor.
enum DSCmdType {
    DSCMD_BASE = 0,
    DSCMD_NEWDOC = 1,
    DSCMD_NEWPAGE = 2,
    DSCMD_SWITCHDOC = 3,
    DSCMD_SWITCHPAGE = 4,
    DSCMD_CLOSEPAGE = 5,
    DSCMD_CLOSEDOC = 6,
    DSCMD_NEWANT = 7,
    DSCMD_REMOVEANT = 8,
    DSCMD_REMOVEMYANT = 9,
    DSCMD_PAGEDATA = 10,
    DSCMD_REMOVEALLANT = 11,
    DSCMD_ROTATEPAGE = 12,
    DSCMD_ZOOMPAGE = 13,
    DSCMD_MOVEPAGE = 14,
    DSCMD_SYNC = 15,
    DSCMD_NEWPAGESTEP = 16,
    DSCMD_SWITCHPAGESTEP = 17,
    DSCMD_PAGESTEPDATA = 18,
    DSCMD_CLOUDRECORD = 19,
};

// Document types a command carries.
enum {
    DS_DOCTYPE_SHARED = 3,
    DS_DOCTYPE_WHITEBOARD = 5,
    DS_DOCTYPE_PPT = 6,
    DS_DOCTYPE_VIRTUAL = 10,
};

// Picture types of page data (the kinds of the page images).
enum { DS_PICTURE_EMF = 1, DS_PICTURE_JPEG = 5, DS_PICTURE_WMF = 6, DS_PICTURE_PNG = 7 };

// Support-device bits of page data: a page is shown only with bit 0 or 1, kept in the store with bit 2.
enum { DS_SUPPORT_DEVICE_DEFAULT = 7, DS_SUPPORT_DEVICE_STORE = 4 };

// Root of the commands. The type is set at construction and has no setter, so a receiver holding a
// base pointer can choose its cast from GetCmdType. The virtual destructor lets that same pointer
// delete any derived command.
class CDSCmdBase {
public:
    CDSCmdBase() : CDSCmdBase(DSCMD_BASE) {}
    virtual ~CDSCmdBase() = default;

    int GetCmdType() const { return m_nCmdType; }
    int GetDocType() const { return m_nDocType; }
    void SetDocType(int aDocType) { m_nDocType = aDocType; }

protected:
    // The document type starts at 0, which is none of the DS_DOCTYPE values. No Init sets it, so a
    // sender that needs one calls SetDocType separately.
    explicit CDSCmdBase(int aType) : m_nCmdType(aType), m_nDocType(0) {}

private:
    int m_nCmdType;
    int m_nDocType;
};

// Document and page ids, the fields most commands begin with.
class CDSCmdDocPage : public CDSCmdBase {
public:
    unsigned GetDocID() const { return m_dwDocID; }
    unsigned GetPageID() const { return m_dwPageID; }

protected:
    explicit CDSCmdDocPage(int aType) : CDSCmdBase(aType), m_dwDocID(0), m_dwPageID(0) {}
    // Protected, so outside callers go through the Init of a derived class, which sets these ids
    // together with its own fields.
    void InitDocPage(unsigned aDocID, unsigned aPageID) {
        m_dwDocID = aDocID;
        m_dwPageID = aPageID;
    }

private:
    unsigned m_dwDocID;
    unsigned m_dwPageID;
};

// Derives from the bare base because a new document has no page id. The document id and owner have
// setters of their own, so they can be replaced after Init without passing the title and page
// count again.
class CDSCmdNewDoc : public CDSCmdBase {
public:
    // Nothing reads the flag.
    explicit CDSCmdNewDoc(bool aFlag)
        : CDSCmdBase(DSCMD_NEWDOC), m_dwDocID(0), m_pTitle(nullptr), m_nPageCount(0), m_bFlag(aFlag), m_dwOwner(0) {}
    // Keeps only the title pointer, so the text must outlive every use of the command. The flag
    // from the constructor stays as it was.
    void Init(unsigned aDocID, char const* aTitle, int aPageCount, unsigned aOwnerNodeID) {
        m_dwDocID = aDocID;
        m_pTitle = aTitle;
        m_nPageCount = aPageCount;
        m_dwOwner = aOwnerNodeID;
    }
    unsigned GetDocID() const { return m_dwDocID; }
    void SetDocID(unsigned aDocID) { m_dwDocID = aDocID; }
    // UTF-8, zero-terminated, or none.
    char const* GetTitle() const { return m_pTitle; }
    int GetPageCount() const { return m_nPageCount; }
    bool GetFlag() const { return m_bFlag; }
    unsigned GetOwnerNodeID() const { return m_dwOwner; }
    void SetOwnerNodeID(unsigned aNodeID) { m_dwOwner = aNodeID; }

private:
    unsigned m_dwDocID;
    char const* m_pTitle;
    int m_nPageCount;
    bool m_bFlag;
    unsigned m_dwOwner;
};

class CDSCmdNewPage : public CDSCmdDocPage {
public:
    // The public constructor fixes the type at 2; the protected one below lets CDSCmdNewPageStep
    // reuse the fields under type 16.
    CDSCmdNewPage() : CDSCmdNewPage(DSCMD_NEWPAGE) {}
    // Leaves both flags alone: they start false, and a command filled a second time keeps what the
    // setters last gave them.
    void Init(unsigned aDocID, unsigned aPageID, unsigned aWidth, unsigned aHeight) {
        InitDocPage(aDocID, aPageID);
        m_dwWidth = aWidth;
        m_dwHeight = aHeight;
    }
    unsigned GetWidth() const { return m_dwWidth; }
    unsigned GetHeight() const { return m_dwHeight; }
    bool GetIsNdf() const { return m_bIsNdf; }
    void SetIsNdf(bool aNdf) { m_bIsNdf = aNdf; }
    bool GetIsSecondData() const { return m_bIsSecondData; }
    void SetIsSecondData(bool aSecond) { m_bIsSecondData = aSecond; }

protected:
    explicit CDSCmdNewPage(int aType)
        : CDSCmdDocPage(aType), m_dwWidth(0), m_dwHeight(0), m_bIsNdf(false), m_bIsSecondData(false) {}

private:
    unsigned m_dwWidth;
    unsigned m_dwHeight;
    bool m_bIsNdf;
    bool m_bIsSecondData;
};

class CDSCmdSwitchDoc : public CDSCmdBase {
public:
    CDSCmdSwitchDoc() : CDSCmdBase(DSCMD_SWITCHDOC), m_dwDocID(0) {}
    void Init(unsigned aDocID) { m_dwDocID = aDocID; }
    unsigned GetDocID() const { return m_dwDocID; }

private:
    unsigned m_dwDocID;
};

class CDSCmdSwitchPage : public CDSCmdDocPage {
public:
    CDSCmdSwitchPage() : CDSCmdDocPage(DSCMD_SWITCHPAGE) {}
    void Init(unsigned aDocID, unsigned aPageID) { InitDocPage(aDocID, aPageID); }

protected:
    // Lets CDSCmdSwitchPageStep pass its own type number while inheriting the ids.
    explicit CDSCmdSwitchPage(int aType) : CDSCmdDocPage(aType) {}
};

class CDSCmdCloseDoc : public CDSCmdBase {
public:
    CDSCmdCloseDoc() : CDSCmdBase(DSCMD_CLOSEDOC), m_dwDocID(0), m_dwNextDocID(0) {}
    // Both ids are taken as given; nothing here checks that they differ.
    void Init(unsigned aDocID, unsigned aNextDocID) {
        m_dwDocID = aDocID;
        m_dwNextDocID = aNextDocID;
    }
    unsigned GetDocID() const { return m_dwDocID; }
    // The document shown afterwards, 0 for none.
    unsigned GetNextDocID() const { return m_dwNextDocID; }

private:
    unsigned m_dwDocID;
    unsigned m_dwNextDocID;
};

class CDSCmdNewAnt : public CDSCmdDocPage {
public:
    CDSCmdNewAnt() : CDSCmdDocPage(DSCMD_NEWANT), m_pAnnotation(nullptr) {}
    // aAnnotation: an annotation object (qxnconf::CQXAntBase), borrowed.
    void Init(unsigned aDocID, unsigned aPageID, void* aAnnotation) {
        // Only the pointer is stored, so the annotation must stay alive until the receiver has
        // finished with the command.
        InitDocPage(aDocID, aPageID);
        m_pAnnotation = aAnnotation;
    }
    // The type is lost in the void pointer. The receiver must cast back to the same class the
    // sender converted from, as a cast to another base or derived class may give a wrong address.
    void* GetAnnotation() const { return m_pAnnotation; }

private:
    void* m_pAnnotation;
};

// Types 8 and 9: a page and one word (annotation id or user id).
class CDSCmdPageWord : public CDSCmdDocPage {
public:
    void Init(unsigned aDocID, unsigned aPageID, unsigned aWord) {
        InitDocPage(aDocID, aPageID);
        m_dwWord = aWord;
    }

protected:
    explicit CDSCmdPageWord(int aType) : CDSCmdDocPage(aType), m_dwWord(0) {}
    // Protected so that the bare word is not read directly; each derived class exposes it under
    // the name that fits its type.
    unsigned Word() const { return m_dwWord; }

private:
    unsigned m_dwWord;
};

class CDSCmdRemoveAnt : public CDSCmdPageWord {
public:
    CDSCmdRemoveAnt() : CDSCmdPageWord(DSCMD_REMOVEANT) {}
    unsigned GetAntID() const { return Word(); }
};

class CDSCmdRemoveMyAnt : public CDSCmdPageWord {
public:
    CDSCmdRemoveMyAnt() : CDSCmdPageWord(DSCMD_REMOVEMYANT) {}
    unsigned GetUserID() const { return Word(); }
};

class CDSCmdPageData : public CDSCmdDocPage {
public:
    CDSCmdPageData() : CDSCmdPageData(DSCMD_PAGEDATA) {}
    // Stores the pointer and length without copying the bytes, so the buffer must live as long as
    // the command is read. NDF mode, picture type and support device are not parameters: set them
    // separately, and reset them when filling the same object again.
    void Init(unsigned aDocID, unsigned aPageID, unsigned aLength, unsigned char* aData, unsigned aWidth,
              unsigned aHeight) {
        InitDocPage(aDocID, aPageID);
        m_dwLength = aLength;
        m_pData = aData;
        m_dwWidth = aWidth;
        m_dwHeight = aHeight;
    }
    unsigned GetDataLength() const { return m_dwLength; }
    unsigned char* GetData() const { return m_pData; }
    unsigned GetWidth() const { return m_dwWidth; }
    unsigned GetHeight() const { return m_dwHeight; }
    bool GetNdfMode() const { return m_bNdfMode; }
    void SetNdfMode(bool aNdf) { m_bNdfMode = aNdf; }
    int GetPictureType() const { return m_nPictureType; }
    void SetPictureType(int aType) { m_nPictureType = aType; }
    int GetSupportDevice() const { return m_nSupportDevice; }
    void SetSupportDevice(int aDevice) { m_nSupportDevice = aDevice; }

protected:
    // The picture type starts at 0, which matches no DS_PICTURE value, so it reads as unset. The
    // support mask starts at 7 = 1 + 2 + 4, which includes DS_SUPPORT_DEVICE_STORE;
    // SetSupportDevice replaces the whole mask instead of adding bits.
    explicit CDSCmdPageData(int aType)
        : CDSCmdDocPage(aType),
          m_dwLength(0),
          m_pData(nullptr),
          m_dwWidth(0),
          m_dwHeight(0),
          m_bNdfMode(false),
          m_nPictureType(0),
          m_nSupportDevice(DS_SUPPORT_DEVICE_DEFAULT) {}

private:
    unsigned m_dwLength;
    unsigned char* m_pData;
    unsigned m_dwWidth;
    unsigned m_dwHeight;
    bool m_bNdfMode;
    int m_nPictureType;
    int m_nSupportDevice;
};

// Needs only the ids, as it names no single annotation or user, unlike the two removal commands
// above.
class CDSCmdRemoveAllAnt : public CDSCmdDocPage {
public:
    CDSCmdRemoveAllAnt() : CDSCmdDocPage(DSCMD_REMOVEALLANT) {}
    void Init(unsigned aDocID, unsigned aPageID) { InitDocPage(aDocID, aPageID); }
};

// Types 12 to 14: a page's view, as signed words.
class CDSCmdPageView : public CDSCmdBase {
public:
    int GetDocID() const { return m_nDocID; }
    int GetPageID() const { return m_nPageID; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

protected:
    explicit CDSCmdPageView(int aType) : CDSCmdBase(aType), m_nDocID(0), m_nPageID(0), m_nWidth(0), m_nHeight(0) {}
    // Ids are signed here but unsigned in CDSCmdDocPage. An id above 2147483647 turns negative,
    // 4294967295 becoming -1, so convert to one type before comparing ids across commands.
    void InitView(int aDocID, int aPageID, int aWidth, int aHeight) {
        m_nDocID = aDocID;
        m_nPageID = aPageID;
        m_nWidth = aWidth;
        m_nHeight = aHeight;
    }

private:
    int m_nDocID;
    int m_nPageID;
    int m_nWidth;
    int m_nHeight;
};

// Types 12 and 13: the view and one value (angle or zoom).
class CDSCmdPageViewValue : public CDSCmdPageView {
public:
    // One Init serves both rotation and zoom; the value is stored unchecked, and its meaning comes
    // from the derived class that reads it.
    void Init(int aDocID, int aPageID, int aWidth, int aHeight, int aValue) {
        InitView(aDocID, aPageID, aWidth, aHeight);
        m_nValue = aValue;
    }

protected:
    explicit CDSCmdPageViewValue(int aType) : CDSCmdPageView(aType), m_nValue(0) {}
    int Value() const { return m_nValue; }

private:
    int m_nValue;
};

class CDSCmdRotatePage : public CDSCmdPageViewValue {
public:
    CDSCmdRotatePage() : CDSCmdPageViewValue(DSCMD_ROTATEPAGE) {}
    int GetAngle() const { return Value(); }
};

class CDSCmdZoomPage : public CDSCmdPageViewValue {
public:
    CDSCmdZoomPage() : CDSCmdPageViewValue(DSCMD_ZOOMPAGE) {}
    int GetZoom() const { return Value(); }
};

// Builds on the view directly because it carries two values, where CDSCmdPageViewValue holds one.
class CDSCmdMovePage : public CDSCmdPageView {
public:
    CDSCmdMovePage() : CDSCmdPageView(DSCMD_MOVEPAGE), m_nX(0), m_nY(0) {}
    void Init(int aDocID, int aPageID, int aWidth, int aHeight, int aX, int aY) {
        InitView(aDocID, aPageID, aWidth, aHeight);
        m_nX = aX;
        m_nY = aY;
    }
    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }

private:
    int m_nX;
    int m_nY;
};

// Carries no document or page id, only the switch itself, which is false until Init.
class CDSCmdSync : public CDSCmdBase {
public:
    CDSCmdSync() : CDSCmdBase(DSCMD_SYNC), m_bShareSync(false) {}
    void Init(bool aShareSync) { m_bShareSync = aShareSync; }
    bool GetShareSync() const { return m_bShareSync; }

private:
    bool m_bShareSync;
};

// A new page plus a step id. It can be handled as a CDSCmdNewPage, but its type is 16, so code
// that tests for DSCMD_NEWPAGE alone will not match it.
class CDSCmdNewPageStep : public CDSCmdNewPage {
public:
    CDSCmdNewPageStep() : CDSCmdNewPage(DSCMD_NEWPAGESTEP), m_lStepID(0) {}
    // Hides the four-argument Init of the base. As Init is not virtual, calling it through a
    // CDSCmdNewPage reference runs the base version and leaves the step id unchanged.
    void Init(unsigned aDocID, unsigned aPageID, int aStepID, unsigned aWidth, unsigned aHeight) {
        CDSCmdNewPage::Init(aDocID, aPageID, aWidth, aHeight);
        m_lStepID = aStepID;
    }
    int GetStepID() const { return m_lStepID; }

private:
    int m_lStepID;
};

class CDSCmdSwitchPageStep : public CDSCmdSwitchPage {
public:
    CDSCmdSwitchPageStep() : CDSCmdSwitchPage(DSCMD_SWITCHPAGESTEP), m_lStepID(0) {}
    void Init(unsigned aDocID, unsigned aPageID, int aStepID) {
        // The class name is required: an unqualified Init would find only the three-argument one
        // here and not compile.
        CDSCmdSwitchPage::Init(aDocID, aPageID);
        m_lStepID = aStepID;
    }
    int GetStepID() const { return m_lStepID; }

private:
    int m_lStepID;
};

class CDSCmdPageStepData : public CDSCmdPageData {
public:
    CDSCmdPageStepData() : CDSCmdPageData(DSCMD_PAGESTEPDATA), m_lStepID(0) {}
    // The step id comes third, before the length. Both are integers that convert silently, so
    // swapped arguments would still compile.
    void Init(unsigned aDocID, unsigned aPageID, int aStepID, unsigned aLength, unsigned char* aData,
              unsigned aWidth, unsigned aHeight) {
        CDSCmdPageData::Init(aDocID, aPageID, aLength, aData, aWidth, aHeight);
        m_lStepID = aStepID;
    }
    int GetStepID() const { return m_lStepID; }

private:
    int m_lStepID;
};

// Adds nothing to the ids; the type number alone sets it apart from other commands holding just a
// document and page.
class CDSCmdCloudRecord : public CDSCmdDocPage {
public:
    CDSCmdCloudRecord() : CDSCmdDocPage(DSCMD_CLOUDRECORD) {}
    void Init(unsigned aDocID, unsigned aPageID) { InitDocPage(aDocID, aPageID); }
};

// Objects come back unfilled: type 18, for example, has null data, length 0 and step id 0. The
// base pointer offers no Init, so the caller checks for null, casts to the class matching the type
// it asked for, and fills it there.
class CDSCmdFactory {
public:
    // Page data for 10, step data for 18, a bare command for 0, none otherwise; the caller deletes it.
    static CDSCmdBase* CreateCmd(int aType);
};
