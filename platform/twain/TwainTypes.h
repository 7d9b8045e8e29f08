/*
 * Gives the program the binary shapes and numbers in which it speaks TWAIN. A request is one call
 * through DSMENTRYPROC: the group, data argument type and message choose the operation, and the
 * last pointer leads to the record that belongs to that data argument type. The return code tells
 * the outcome, and after a failure TW_STATUS carries the condition code with the reason. The
 * records sit between the two pack directives and assertions check key sizes, because the other
 * side is a separately built binary that reads the same bytes.
 */
#pragma once
// The TWAIN 2.x records and constants this program exchanges with its Data
// Source Manager, in the 64-bit layout with 2-byte packing. Only what the
// scanning code and our sources use is here.
#include <cstdint>

namespace velodoc::twain {

using TW_INT8 = int8_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_UINT8 = uint8_t;
using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_BOOL = uint16_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;
using TW_UINTPTR = uintptr_t;

using TW_STR32 = char[34];
using TW_STR64 = char[66];
using TW_STR128 = char[130];
using TW_STR255 = char[256];

#pragma pack(push, 2)

// A number with 16 fractional bits, worth Whole + Frac / 65536. Frac is unsigned and adds to
// Whole, so -0.5 is Whole -1 with Frac 32768.
struct TW_FIX32 {
  TW_INT16 Whole;
  TW_UINT16 Frac;
};

struct TW_FRAME {
  TW_FIX32 Left;
  TW_FIX32 Top;
  TW_FIX32 Right;
  TW_FIX32 Bottom;
};

struct TW_VERSION {
  TW_UINT16 MajorNum;
  TW_UINT16 MinorNum;
  TW_UINT16 Language;
  TW_UINT16 Country;
  TW_STR32 Info;
};

struct TW_IDENTITY {
  TW_UINT32 Id;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor;
  TW_UINT16 ProtocolMinor;
  TW_UINT32 SupportedGroups;
  TW_STR32 Manufacturer;
  TW_STR32 ProductFamily;
  TW_STR32 ProductName;
};

// ConType says which container record hContainer leads to, so read it before interpreting the
// memory. The handle must be locked to reach the bytes.
struct TW_CAPABILITY {
  TW_UINT16 Cap;
  TW_UINT16 ConType;
  TW_HANDLE hContainer;
};

// Item is 32 raw bits whose meaning ItemType gives: a TW_FIX32 is stored as its four bytes, not
// converted to an integer.
struct TW_ONEVALUE {
  TW_UINT16 ItemType;
  TW_UINT32 Item;
};

// CurrentIndex and DefaultIndex are zero-based positions in ItemList, not values. ItemList is only
// the start of a run of NumItems items: three TWTY_UINT16 items begin at offset 14 and need 14 + 6
// = 20 bytes, while sizeof gives 16.
struct TW_ENUMERATION {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  TW_UINT32 CurrentIndex;
  TW_UINT32 DefaultIndex;
  TW_UINT8 ItemList[1];
};

// Stands for MinValue, MinValue + StepSize and so on up to MaxValue. The fields hold raw bits of
// ItemType, so TWTY_FIX32 values must be converted before any arithmetic.
struct TW_RANGE {
  TW_UINT16 ItemType;
  TW_UINT32 MinValue;
  TW_UINT32 MaxValue;
  TW_UINT32 StepSize;
  TW_UINT32 DefaultValue;
  TW_UINT32 CurrentValue;
};

// The items run on past the declared one, here from offset 6, and none is marked as current or
// default.
struct TW_ARRAY {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  TW_UINT8 ItemList[1];
};

struct TW_USERINTERFACE {
  TW_BOOL ShowUI;
  TW_BOOL ModalUI;
  TW_HANDLE hParent;
};

// ImageLength is signed because -1 means that the height is not known before the transfer.
// SamplesPerPixel tells how many BitsPerSample entries count: 24-bit colour has 3 samples of 8
// bits.
struct TW_IMAGEINFO {
  TW_FIX32 XResolution;
  TW_FIX32 YResolution;
  TW_INT32 ImageWidth;
  TW_INT32 ImageLength;
  TW_INT16 SamplesPerPixel;
  TW_INT16 BitsPerSample[8];
  TW_INT16 BitsPerPixel;
  TW_BOOL Planar;
  TW_INT16 PixelType;
  TW_UINT16 Compression;
};

// Count is unsigned, with 0xffff kept for an unknown number of further pages; 0 means that none is
// left.
struct TW_PENDINGXFERS {
  TW_UINT16 Count;
  TW_UINT32 EOJ;
};

struct TW_STATUS {
  TW_UINT16 ConditionCode;
  TW_UINT16 Data;
};

// RefCon has 32 bits and cannot hold a 64-bit pointer, so a callback needs another way to find its
// object.
struct TW_CALLBACK {
  TW_MEMREF CallBackProc;
  TW_UINT32 RefCon;
  TW_INT16 Message;
};

// Carries the manager's memory functions as untyped pointers, to be cast to the DSM_MEM types
// below before a call. Containers cross between binaries, so both sides must allocate and free
// through this one set.
struct TW_ENTRYPOINT {
  TW_UINT32 Size;
  TW_MEMREF DSM_Entry;
  TW_MEMREF DSM_MemAllocate;
  TW_MEMREF DSM_MemFree;
  TW_MEMREF DSM_MemLock;
  TW_MEMREF DSM_MemUnlock;
};

// Item holds the data itself when all NumItems items fit into its 8 bytes, else a handle to them.
// Four TWTY_UINT16 items fit; one TWTY_STR255 of 256 bytes does not.
struct TW_INFO {
  TW_UINT16 InfoID;
  TW_UINT16 ItemType;
  TW_UINT16 NumItems;
  TW_UINT16 ReturnCode;
  TW_UINTPTR Item;
};

// Info is the first of NumInfos entries, so three entries take 4 + 3 * 16 = 52 bytes.
struct TW_EXTIMAGEINFO {
  TW_UINT32 NumInfos;
  TW_INFO Info[1];
};

struct TW_SETUPFILEXFER {
  TW_STR255 FileName;
  TW_UINT16 Format;
  TW_INT16 VRefNum;
};

// The application picks its strip buffer between MinBufSize and MaxBufSize; Preferred is advice.
struct TW_SETUPMEMXFER {
  TW_UINT32 MinBufSize;
  TW_UINT32 MaxBufSize;
  TW_UINT32 Preferred;
};

// Flags says who owns the memory and whether TheMem is a pointer or a handle. A plain buffer of
// the application is TWMF_APPOWNS | TWMF_POINTER, or 0x0009.
struct TW_MEMORY {
  TW_UINT32 Flags;
  TW_UINT32 Length;
  TW_MEMREF TheMem;
};

// One strip of a page. BytesPerRow may include padding, so step from row to row by it and not by a
// width worked out from Columns. Memory describes the buffer, while Rows and BytesWritten tell how
// much of it was filled.
struct TW_IMAGEMEMXFER {
  TW_UINT16 Compression;
  TW_UINT32 BytesPerRow;
  TW_UINT32 Columns;
  TW_UINT32 Rows;
  TW_UINT32 XOffset;
  TW_UINT32 YOffset;
  TW_UINT32 BytesWritten;
  TW_MEMORY Memory;
};

struct TW_EVENT {
  TW_MEMREF pEvent;
  TW_UINT16 TWMessage;
};

#pragma pack(pop)

// 4 for Id, 42 for the version, 8 for protocol and groups and 3 * 34 for the names. Default
// alignment would pad before SupportedGroups and shift the names.
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(sizeof(TW_CAPABILITY) == 12);
static_assert(sizeof(TW_INFO) == 16);
// A 4-byte Size and five 8-byte pointers; without the packing, 4 bytes of padding would follow
// Size. A 32-bit build fails here too.
static_assert(sizeof(TW_ENTRYPOINT) == 44);
static_assert(sizeof(TW_SETUPFILEXFER) == 260);
// 2 + 6 * 4 = 26 bytes before Memory, then 16 for it.
static_assert(sizeof(TW_IMAGEMEMXFER) == 42);
static_assert(sizeof(TW_STR32) == 34);
// Item starts at offset 2; default alignment would move it to 4 and make the record 8 bytes.
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_FIX32) == 4 && sizeof(TW_FRAME) == 16);
static_assert(sizeof(TW_PENDINGXFERS) == 6);

// The entry every request goes through, and the callback a source's
// messages arrive by: (origin, destination, group, data argument type,
// message, data).
using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
using DSMCALLBACKPROC = DSMENTRYPROC;
using DSM_MEMALLOCATE = TW_HANDLE (*)(TW_UINT32);
using DSM_MEMFREE = void (*)(TW_HANDLE);
using DSM_MEMLOCK = TW_MEMREF (*)(TW_HANDLE);
using DSM_MEMUNLOCK = void (*)(TW_HANDLE);

// Data groups and flags of SupportedGroups.
inline constexpr TW_UINT32 DG_CONTROL = 0x0001;
inline constexpr TW_UINT32 DG_IMAGE = 0x0002;
// The DF_ flags share SupportedGroups with the DG_ bits and use high bits to stay apart: an
// application with both groups and DF_APP2 has 0x20000003.
inline constexpr TW_UINT32 DF_DSM2 = 0x10000000;
inline constexpr TW_UINT32 DF_APP2 = 0x20000000;
inline constexpr TW_UINT32 DF_DS2 = 0x40000000;

// Data argument types.
inline constexpr TW_UINT16 DAT_NULL = 0x0000;
inline constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
inline constexpr TW_UINT16 DAT_EVENT = 0x0002;
inline constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
inline constexpr TW_UINT16 DAT_PARENT = 0x0004;
inline constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
inline constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
inline constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
inline constexpr TW_UINT16 DAT_STATUS = 0x0008;
inline constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
inline constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
inline constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
inline constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
inline constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
inline constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
inline constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
inline constexpr TW_UINT16 DAT_EXTIMAGEINFO = 0x010b;
inline constexpr TW_UINT16 DAT_ENTRYPOINT = 0x0403;

// Messages.
inline constexpr TW_UINT16 MSG_NULL = 0x0000;
inline constexpr TW_UINT16 MSG_GET = 0x0001;
inline constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
inline constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
inline constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
inline constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
inline constexpr TW_UINT16 MSG_SET = 0x0006;
inline constexpr TW_UINT16 MSG_RESET = 0x0007;
inline constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
// This and the next two messages run from the source to the application, against the direction of
// requests.
inline constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
inline constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
inline constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
inline constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
inline constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
inline constexpr TW_UINT16 MSG_OPENDS = 0x0401;
inline constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
inline constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
inline constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
inline constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
inline constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
// Sent after each page, transferred or not, to release it and learn how many remain.
inline constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
inline constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;

// Return codes.
inline constexpr TW_UINT16 TWRC_SUCCESS = 0;
inline constexpr TW_UINT16 TWRC_FAILURE = 1;
// The request was carried out, but with another value than the one given, so the caller must read
// back what was taken.
inline constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
inline constexpr TW_UINT16 TWRC_CANCEL = 3;
inline constexpr TW_UINT16 TWRC_DSEVENT = 4;
inline constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// The success code of a finished image. In a memory transfer TWRC_SUCCESS means that more strips
// follow, so the two must not be treated alike.
inline constexpr TW_UINT16 TWRC_XFERDONE = 6;
inline constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
inline constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
inline constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;

// Condition codes.
inline constexpr TW_UINT16 TWCC_SUCCESS = 0;
inline constexpr TW_UINT16 TWCC_BUMMER = 1;
inline constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
inline constexpr TW_UINT16 TWCC_NODS = 3;
inline constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
inline constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
inline constexpr TW_UINT16 TWCC_BADCAP = 6;
inline constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
inline constexpr TW_UINT16 TWCC_BADVALUE = 10;
inline constexpr TW_UINT16 TWCC_SEQERROR = 11;
inline constexpr TW_UINT16 TWCC_BADDEST = 12;
inline constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
inline constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
inline constexpr TW_UINT16 TWCC_DENIED = 16;
inline constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
inline constexpr TW_UINT16 TWCC_PAPERJAM = 20;
inline constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;

// Container types.
inline constexpr TW_UINT16 TWON_ARRAY = 3;
inline constexpr TW_UINT16 TWON_ENUMERATION = 4;
inline constexpr TW_UINT16 TWON_ONEVALUE = 5;
inline constexpr TW_UINT16 TWON_RANGE = 6;
// Lies outside the container numbers above, so it cannot be mistaken for one of them.
inline constexpr TW_UINT16 TWON_DONTCARE16 = 0xffff;
inline constexpr TW_UINT32 TWON_DONTCARE32 = 0xffffffff;

// Item types.
inline constexpr TW_UINT16 TWTY_INT8 = 0x0000;
inline constexpr TW_UINT16 TWTY_INT16 = 0x0001;
inline constexpr TW_UINT16 TWTY_INT32 = 0x0002;
inline constexpr TW_UINT16 TWTY_UINT8 = 0x0003;
inline constexpr TW_UINT16 TWTY_UINT16 = 0x0004;
inline constexpr TW_UINT16 TWTY_UINT32 = 0x0005;
inline constexpr TW_UINT16 TWTY_BOOL = 0x0006;
inline constexpr TW_UINT16 TWTY_FIX32 = 0x0007;
inline constexpr TW_UINT16 TWTY_FRAME = 0x0008;
inline constexpr TW_UINT16 TWTY_STR32 = 0x0009;
inline constexpr TW_UINT16 TWTY_STR64 = 0x000a;
inline constexpr TW_UINT16 TWTY_STR128 = 0x000b;
inline constexpr TW_UINT16 TWTY_STR255 = 0x000c;
inline constexpr TW_UINT16 TWTY_STR1024 = 0x000d;
inline constexpr TW_UINT16 TWTY_UNI512 = 0x000e;
inline constexpr TW_UINT16 TWTY_HANDLE = 0x000f;

// Capabilities.
inline constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
inline constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
inline constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
inline constexpr TW_UINT16 ICAP_UNITS = 0x0102;
inline constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
inline constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
inline constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
inline constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
inline constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110c;
inline constexpr TW_UINT16 ICAP_FRAMES = 0x1114;
inline constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
inline constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
inline constexpr TW_UINT16 ICAP_BITDEPTH = 0x112b;
inline constexpr TW_UINT16 ICAP_JPEGQUALITY = 0x1153;
inline constexpr TW_UINT16 ICAP_SUPPORTEDEXTIMAGEINFO = 0x1174;

// Transfer mechanisms, file formats, compressions, pixel types, units.
inline constexpr TW_UINT16 TWSX_NATIVE = 0;
inline constexpr TW_UINT16 TWSX_FILE = 1;
inline constexpr TW_UINT16 TWSX_MEMORY = 2;
inline constexpr TW_UINT16 TWFF_TIFF = 0;
inline constexpr TW_UINT16 TWFF_BMP = 2;
inline constexpr TW_UINT16 TWFF_JFIF = 4;
inline constexpr TW_UINT16 TWFF_TIFFMULTI = 6;
inline constexpr TW_UINT16 TWCP_NONE = 0;
inline constexpr TW_UINT16 TWCP_JPEG = 6;
inline constexpr TW_UINT16 TWCP_LZW = 7;
inline constexpr TW_UINT16 TWPT_BW = 0;
inline constexpr TW_UINT16 TWPT_GRAY = 1;
inline constexpr TW_UINT16 TWPT_RGB = 2;
inline constexpr TW_UINT16 TWUN_INCHES = 0;

// Memory flags of TW_MEMORY.
inline constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
inline constexpr TW_UINT32 TWMF_POINTER = 0x0008;

inline constexpr TW_UINT16 TWLG_ENGLISH_CANADIAN = 48;

// Extended image information ids.
inline constexpr TW_UINT16 TWEI_BARCODEX = 0x1200;
inline constexpr TW_UINT16 TWEI_BARCODEY = 0x1201;
inline constexpr TW_UINT16 TWEI_BARCODETEXT = 0x1202;
inline constexpr TW_UINT16 TWEI_BARCODETYPE = 0x1203;
inline constexpr TW_UINT16 TWEI_PATCHCODE = 0x1212;
inline constexpr TW_UINT16 TWEI_ENDORSEDTEXT = 0x1213;
inline constexpr TW_UINT16 TWEI_BARCODECOUNT = 0x1219;
inline constexpr TW_UINT16 TWEI_BARCODECONFIDENCE = 0x121a;
inline constexpr TW_UINT16 TWEI_BARCODEROTATION = 0x121b;
inline constexpr TW_UINT16 TWEI_BARCODETEXTLENGTH = 0x121c;
inline constexpr TW_UINT16 TWEI_DESKEWSTATUS = 0x122b;
inline constexpr TW_UINT16 TWEI_BOOKNAME = 0x1238;
inline constexpr TW_UINT16 TWEI_CHAPTERNUMBER = 0x1239;
inline constexpr TW_UINT16 TWEI_DOCUMENTNUMBER = 0x123a;
inline constexpr TW_UINT16 TWEI_PAGENUMBER = 0x123b;
inline constexpr TW_UINT16 TWEI_CAMERA = 0x123c;
inline constexpr TW_UINT16 TWEI_FRAMENUMBER = 0x123d;
inline constexpr TW_UINT16 TWEI_FRAME = 0x123e;
inline constexpr TW_UINT16 TWEI_PIXELFLAVOR = 0x123f;
inline constexpr TW_UINT16 TWEI_ICCPROFILE = 0x1240;
inline constexpr TW_UINT16 TWEI_LASTSEGMENT = 0x1241;
inline constexpr TW_UINT16 TWEI_SEGMENTNUMBER = 0x1242;
inline constexpr TW_UINT16 TWEI_MAGDATA = 0x1243;
inline constexpr TW_UINT16 TWEI_MAGTYPE = 0x1244;
inline constexpr TW_UINT16 TWEI_PAGESIDE = 0x1245;
inline constexpr TW_UINT16 TWEI_FILESYSTEMSOURCE = 0x1246;

// A TW_FIX32 from a whole number and back.
inline TW_FIX32 Fix32(int whole) {
  // The whole number must lie in -32768 to 32767, or the cast changes it. 300 becomes Whole 300,
  // Frac 0.
  return TW_FIX32{static_cast<TW_INT16>(whole), 0};
}
inline double Fix32Value(TW_FIX32 f) {
  // The divisor is a double, so the fraction survives: Whole 1 with Frac 32768 gives 1.5.
  return f.Whole + f.Frac / 65536.0;
}

}  // namespace velodoc::twain
