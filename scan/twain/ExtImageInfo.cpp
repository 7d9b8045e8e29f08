// The extended image information of a transferred image: the request, its
// text and the names of its ids and values.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Logger.h"
#include "scan/twain/TwainApp.h"

namespace velodoc {

namespace {

// `format` must hold one conversion that takes an unsigned-sized argument. The result is cut at 63
// characters.
std::string Format(const char* format, unsigned value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Indexed by id minus TWEI_BARCODEX, so the order must follow the ids without a break. A null
// entry keeps the place of an id that has no name here; dropping it would shift the names after
// it.
constexpr const char* kInfoNames[] = {
    "TWEI_BARCODEX",
    "TWEI_BARCODEY",
    "TWEI_BARCODETEXT",
    "TWEI_BARCODETYPE",
    "TWEI_DESHADETOP",
    "TWEI_DESHADELEFT",
    "TWEI_DESHADEHEIGHT",
    "TWEI_DESHADEWIDTH",
    "TWEI_DESHADESIZE",
    "TWEI_SPECKLESREMOVED",
    "TWEI_HORZLINEXCOORD",
    "TWEI_HORZLINEYCOORD",
    "TWEI_HORZLINELENGTH",
    "TWEI_HORZLINETHICKNESS",
    "TWEI_VERTLINEXCOORD",
    "TWEI_VERTLINEYCOORD",
    "TWEI_VERTLINELENGTH",
    "TWEI_VERTLINETHICKNESS",
    "TWEI_PATCHCODE",
    "TWEI_ENDORSEDTEXT",
    "TWEI_FORMCONFIDENCE",
    "TWEI_FORMTEMPLATEMATCH",
    "TWEI_FORMTEMPLATEPAGEMATCH",
    "TWEI_FORMHORZDOCOFFSET",
    "TWEI_FORMVERTDOCOFFSET",
    "TWEI_BARCODECOUNT",
    "TWEI_BARCODECONFIDENCE",
    "TWEI_BARCODEROTATION",
    "TWEI_BARCODETEXTLENGTH",
    "TWEI_DESHADECOUNT",
    "TWEI_DESHADEBLACKCOUNTOLD",
    "TWEI_DESHADEBLACKCOUNTNEW",
    "TWEI_DESHADEBLACKRLMIN",
    "TWEI_DESHADEBLACKRLMAX",
    "TWEI_DESHADEWHITECOUNTOLD",
    "TWEI_DESHADEWHITECOUNTNEW",
    "TWEI_DESHADEWHITERLMIN",
    "TWEI_DESHADEWHITERLAVE",
    "TWEI_DESHADEWHITERLMAX",
    "TWEI_BLACKSPECKLESREMOVED",
    "TWEI_WHITESPECKLESREMOVED",
    "TWEI_HORZLINECOUNT",
    "TWEI_VERTLINECOUNT",
    "TWEI_DESKEWSTATUS",
    "TWEI_SKEWORIGINALANGLE",
    "TWEI_SKEWFINALANGLE",
    "TWEI_SKEWCONFIDENCE",
    "TWEI_SKEWWINDOWX1",
    "TWEI_SKEWWINDOWY1",
    "TWEI_SKEWWINDOWX2",
    "TWEI_SKEWWINDOWY2",
    "TWEI_SKEWWINDOWX3",
    "TWEI_SKEWWINDOWY3",
    "TWEI_SKEWWINDOWX4",
    "TWEI_SKEWWINDOWY4",
    nullptr,  // 0x1237
    "TWEI_BOOKNAME",
    "TWEI_CHAPTERNUMBER",
    "TWEI_DOCUMENTNUMBER",
    "TWEI_PAGENUMBER",
    "TWEI_CAMERA",
    "TWEI_FRAMENUMBER",
    "TWEI_FRAME",
    "TWEI_PIXELFLAVOR",
    nullptr,  // TWEI_ICCPROFILE
    nullptr,  // TWEI_LASTSEGMENT
    nullptr,  // TWEI_SEGMENTNUMBER
    "TWEI_MAGDATA",
    "TWEI_MAGTYPE",
    "TWEI_PAGESIDE",
};
// 0x46 is 70 entries, one for each id from TWEI_BARCODEX to TWEI_PAGESIDE. ExtImageInfoName tests
// only the id range before indexing, so the table must cover that range in full.
static_assert(std::size(kInfoNames) == 0x46);

// The position is the TWBT value itself: 0 gives TWBT_3OF9 and 20 gives TWBT_QRCODE.
constexpr const char* kBarcodeTypes[] = {"TWBT_3OF9",
                                         "TWBT_2OF5INTERLEAVED",
                                         "TWBT_2OF5NONINTERLEAVED",
                                         "TWBT_CODE93",
                                         "TWBT_CODE128",
                                         "TWBT_UCC128",
                                         "TWBT_CODABAR",
                                         "TWBT_UPCA",
                                         "TWBT_UPCE",
                                         "TWBT_EAN8",
                                         "TWBT_EAN13",
                                         "TWBT_POSTNET",
                                         "TWBT_PDF417",
                                         "TWBT_2OF5INDUSTRIAL",
                                         "TWBT_2OF5MATRIX",
                                         "TWBT_2OF5DATALOGIC",
                                         "TWBT_2OF5IATA",
                                         "TWBT_3OF9FULLASCII",
                                         "TWBT_CODABARWITHSTARTSTOP",
                                         "TWBT_MAXICODE",
                                         "TWBT_QRCODE"};

// Looks a value up in a table whose length is taken from the array type. A value past the end or a
// null entry is printed through `unknown` instead: barcode type 21 with "0x%04X" gives "0x0015".
// The result is therefore not empty for any value.
template <size_t N>
std::string Named(const char* const (&names)[N], TW_UINT32 value, const char* unknown) {
  if (value < N && names[value] != nullptr) return names[value];
  return Format(unknown, value);
}

// Refuses control characters, tab and line ends among them, and DEL. Bytes from 0x80 up pass, so
// text in a multi-byte encoding still counts as text. Zero bytes to test gives true.
bool Printable(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// The ids QueryExtImageInfo requests by itself: the count once, the other seven for each barcode.
// It filters them out of the source's own list, so this set and the list in that method must
// change together.
bool IsBarcodeId(TW_UINT16 id) {
  return id == TWEI_BARCODECOUNT || id == TWEI_BARCODETYPE || id == TWEI_BARCODETEXTLENGTH ||
         id == TWEI_BARCODETEXT || id == TWEI_BARCODEX || id == TWEI_BARCODEY || id == TWEI_BARCODEROTATION ||
         id == TWEI_BARCODECONFIDENCE;
}

// The items of an entry, read where they are: in Item itself when they fit
// in 4 bytes, else in the block Item names (never past its end).
std::vector<uint8_t> InfoBytes(const TW_INFO& info) {
  // The size alone decides where the data is: two TWTY_UINT16 items make 4 bytes and sit in Item,
  // three make 6 and sit in a memory block.
  const size_t size = static_cast<size_t>(TwainItemSize(info.ItemType)) * info.NumItems;
  std::vector<uint8_t> bytes(size);
  if (size <= 4) {
    const TW_UINTPTR item = info.Item;
    std::memcpy(bytes.data(), &item, size);
  } else {
    auto handle = reinterpret_cast<TW_HANDLE>(info.Item);
    // A null handle or a block smaller than the entry claims gives an empty result, which the
    // callers treat as no items.
    if (handle == nullptr || DsmMemSize(handle) < size) return {};
    std::memcpy(bytes.data(), TwainLock(handle), size);
    TwainUnlock(handle);
  }
  return bytes;
}

}  // namespace

// Ids outside the table's range and those with a null entry come out as a number, so an unfamiliar
// id still gets a label.
std::string ExtImageInfoName(TW_UINT16 id) {
  if (id >= TWEI_BARCODEX && id <= TWEI_PAGESIDE && kInfoNames[id - TWEI_BARCODEX] != nullptr)
    return kInfoNames[id - TWEI_BARCODEX];
  return Format("ExtImageInfo ID 0x:%04X", id);
}

// An empty result means that the id's values have no names, and the caller then prints the number.
// For the ids handled here an unknown value still gives text, because Named falls back to a
// hexadecimal form.
std::string ExtImageInfoValueName(TW_UINT16 id, TW_UINT32 value) {
  switch (id) {
    case TWEI_BARCODETYPE: return Named(kBarcodeTypes, value, "0x%04X");
    case TWEI_PIXELFLAVOR: {
      static constexpr const char* names[] = {"TWPF_CHOCOLATE", "TWPF_VANILLA"};
      return Named(names, value, "0x%04X");
    }
    case TWEI_PAGESIDE: {
      static constexpr const char* names[] = {"TWCS_BOTH", "TWCS_TOP", "TWCS_BOTTOM"};
      return Named(names, value, "0x%04X");
    }
    case TWEI_PATCHCODE: {
      static constexpr const char* names[] = {"TWPCH_PATCH1", "TWPCH_PATCH2", "TWPCH_PATCH3",
                                              "TWPCH_PATCH4", "TWPCH_PATCH6", "TWPCH_PATCHT"};
      return Named(names, value, "Unknown TWPCH 0x:%04X");
    }
    case TWEI_BARCODEROTATION: {
      static constexpr const char* names[] = {"TWBCOR_ROT0", "TWBCOR_ROT90", "TWBCOR_ROT180", "TWBCOR_ROT270",
                                              "TWBCOR_ROTX"};
      return Named(names, value, "Unknown TWBCOR 0x:%04X");
    }
    case TWEI_DESKEWSTATUS: {
      static constexpr const char* names[] = {"TWDSK_SUCCESS", "TWDSK_REPORTONLY", "TWDSK_FAIL",
                                              "TWDSK_DISABLED"};
      return Named(names, value, "Unknown TWDSK 0x:%04X");
    }
    case TWEI_MAGTYPE: {
      static constexpr const char* names[] = {"TWMD_MICR", "TWMD_RAW", "TWMD_INVALID"};
      return Named(names, value, "Unknown TWMD 0x:%04X");
    }
    case TWEI_FILESYSTEMSOURCE: {
      static constexpr const char* names[] = {"TWFY_CAMERA",        "TWFY_CAMERATOP", "TWFY_CAMERABOTTOM",
                                              "TWFY_CAMERAPREVIEW", "TWFY_DOMAIN",    "TWFY_HOST",
                                              "TWFY_DIRECTORY",     "TWFY_IMAGE",     "TWFY_UNKNOWN"};
      return Named(names, value, "Un-recognized FileType 0x%04X");
    }
    default: return {};
  }
}

// Turns one entry into text of at most 1024 bytes. The return code is looked at first, since only
// a successful entry has a value to read. Numbers are all listed, each followed by a space, while
// frames and strings show their first item only. The entry's memory is left allocated;
// QueryExtImageInfo frees it.
std::string FormatExtImageInfoItem(const TW_INFO& info) {
  constexpr size_t kLimit = 1024;
  if (info.ReturnCode == TWRC_INFONOTSUPPORTED) return "Unsupporetd";
  if (info.ReturnCode == TWRC_DATANOTAVAILABLE) return "Data Not Available";
  if (info.ReturnCode != TWRC_SUCCESS) return Format("unknown failure %d", info.ReturnCode);
  std::string text;
  const TW_UINT32 itemSize = TwainItemSize(info.ItemType);
  switch (info.ItemType) {
    case TWTY_INT8:
    case TWTY_INT16:
    case TWTY_INT32:
    case TWTY_UINT8:
    case TWTY_UINT16:
    case TWTY_UINT32:
    case TWTY_BOOL: {
      const std::vector<uint8_t> bytes = InfoBytes(info);
      // The limit is tested before each item, so the last one may run past it; the resize at the
      // end cuts the excess. An empty `bytes` leaves the text empty.
      for (size_t i = 0; i + itemSize <= bytes.size() && text.size() < kLimit; i += itemSize) {
        TW_UINT32 raw = 0;
        // `raw` starts at zero because a 1- or 2-byte item fills only part of it.
        std::memcpy(&raw, bytes.data() + i, itemSize);
        const int32_t value = ItemAsInt(info.ItemType, raw);
        if (info.ItemType == TWTY_BOOL) {
          text += value ? "True " : "False ";
        } else if (info.ItemType == TWTY_UINT16 || info.ItemType == TWTY_UINT32) {
          // Barcode type 10 is shown as "TWBT_EAN13 ", while a page number of 10, which has no
          // value names, is shown as "10 ".
          const std::string name = ExtImageInfoValueName(info.InfoID, raw);
          text += name.empty() ? Format("%u ", raw) : name + " ";
        } else if (info.ItemType == TWTY_UINT8) {
          text += Format("%u ", raw);
        } else {
          char number[16];
          std::snprintf(number, sizeof number, "%d ", value);
          text += number;
        }
      }
      break;
    }
    case TWTY_FRAME: {
      const std::vector<uint8_t> bytes = InfoBytes(info);
      if (bytes.size() >= sizeof(TW_FRAME)) {
        TW_FRAME f{};
        std::memcpy(&f, bytes.data(), sizeof f);
        char line[128];
        std::snprintf(line, sizeof line, "%0.2f  %.2f  %.2f  %.2f", Fix32Value(f.Left), Fix32Value(f.Top),
                      Fix32Value(f.Right), Fix32Value(f.Bottom));
        text = line;
      }
      break;
    }
    case TWTY_STR32:
    case TWTY_STR64:
    case TWTY_STR128:
    case TWTY_STR255:
    case TWTY_STR1024: {
      auto handle = reinterpret_cast<TW_HANDLE>(info.Item);
      if (handle != nullptr) {
        // The smaller of the type's size and the block's size bounds the search for the
        // terminator, so a string without a zero byte ends there.
        const size_t n = std::min<size_t>(itemSize, DsmMemSize(handle));
        const auto* chars = static_cast<const char*>(TwainLock(handle));
        text.assign(chars, strnlen(chars, n));
        TwainUnlock(handle);
      }
      break;
    }
    case TWTY_HANDLE: {
      char line[64];
      std::snprintf(line, sizeof line, "Handle 0x:%8X", static_cast<unsigned>(info.Item));
      text = line;
      break;
    }
    default: text = Format("Unsupporetd Type 0x:%04X", info.ItemType); break;
  }
  if (text.size() > kLimit) text.resize(kLimit);
  return text;
}

// Builds m_ExtImageInfo, one line per entry, in two requests. The first asks only for the number
// of barcodes, because the size of the second depends on it. The second asks for the general ids,
// the count and seven entries per barcode, which are then formatted and their memory freed. TWAIN
// offers this information only after an image has been transferred and before that transfer is
// ended.
void TwainApp::QueryExtImageInfo() {
  std::lock_guard guard(m_lock);
  try {
    // Cleared first, so that an early return cannot leave the previous image's text behind.
    m_ExtImageInfo.clear();
    TW_EXTIMAGEINFO count{1, {{TWEI_BARCODECOUNT, TWTY_UINT32, 0, 0, 0}}};
    if (Entry(true, DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET, &count) != TWRC_SUCCESS) {
      LogDebug("not support extimageinfo");
      m_ExtImageInfo = "Not Supported";
      return;
    }
    // The request as a whole can succeed while this entry fails. Barcodes are then left out, but
    // the other ids are still requested.
    const bool haveCount = count.Info[0].ReturnCode == TWRC_SUCCESS;
    TW_UINT32 barcodes = haveCount ? static_cast<TW_UINT32>(count.Info[0].Item) : 0;
    if (barcodes > kMaxBarcodes) {
      LogTwainMessage("app: %u barcodes reported, %u read\n", barcodes, kMaxBarcodes);
      barcodes = kMaxBarcodes;
      // The capped number is written back because this entry is copied into the second request.
      // The cap also bounds the size of that request.
      count.Info[0].Item = barcodes;
    }
    std::vector<TW_UINT16> ids;
    TW_CAPABILITY supported{ICAP_SUPPORTEDEXTIMAGEINFO, 0, nullptr};
    GetCapability(supported, MSG_GET);
    bool listed = false;
    if (supported.hContainer != nullptr && supported.ConType == TWON_ARRAY) {
      const auto* bytes = static_cast<const uint8_t*>(TwainLock(supported.hContainer));
      const TW_UINT32 size = DsmMemSize(supported.hContainer);
      TW_UINT16 type = 0;
      TW_UINT32 n = 0;
      // The array container starts with a 2-byte item type and a 4-byte item count, and the items
      // follow at offset 6. The fields are copied out with memcpy because the count and items need
      // not be aligned.
      if (size >= 6) {
        std::memcpy(&type, bytes, 2);
        std::memcpy(&n, bytes + 2, 4);
      }
      // The product is taken in 64 bits: a count of 0x80000000 times 2 would wrap to 0 in 32 bits
      // and pass the test. Five ids need 16 bytes.
      if (type == TWTY_UINT16 && 6 + static_cast<uint64_t>(n) * 2 <= size) {
        listed = true;
        for (TW_UINT32 i = 0; i < n; ++i) {
          TW_UINT16 id = 0;
          std::memcpy(&id, bytes + 6 + 2 * i, 2);
          if (!IsBarcodeId(id)) ids.push_back(id);
        }
      }
      TwainUnlock(supported.hContainer);
    }
    // In TWAIN the application owns the container a capability query returns, so it is freed
    // whether or not its list was usable.
    TwainFree(supported.hContainer);
    // Used when the source gives no readable list. A readable but empty list is respected and
    // leaves `ids` empty.
    if (!listed) {
      ids = {TWEI_BOOKNAME,    TWEI_CHAPTERNUMBER, TWEI_DOCUMENTNUMBER, TWEI_PAGENUMBER,
             TWEI_PAGESIDE,    TWEI_CAMERA,        TWEI_FRAMENUMBER,    TWEI_FRAME,
             TWEI_PIXELFLAVOR, TWEI_ENDORSEDTEXT,  TWEI_MAGTYPE,        TWEI_MAGDATA};
    }
    // The fill below must write exactly this many entries. Twelve ids and two barcodes give 12 + 1
    // + 14 = 27.
    const TW_UINT32 n = static_cast<TW_UINT32>(ids.size()) + (haveCount ? 1 + 7 * barcodes : 0);
    if (n == 0) return;
    // 4 bytes for NumInfos and 16 for each entry, so 27 entries take 436 bytes.
    TW_HANDLE handle = TwainAlloc(4 + 16 * n);
    if (handle == nullptr) return;
    auto* all = static_cast<TW_EXTIMAGEINFO*>(TwainLock(handle));
    all->NumInfos = n;
    TW_UINT32 k = 0;
    for (TW_UINT16 id : ids) all->Info[k++].InfoID = id;
    if (haveCount) {
      all->Info[k++] = count.Info[0];
      for (TW_UINT32 b = 0; b < barcodes; ++b) {
        // The length entry must stay directly before the text entry, because the formatting below
        // finds the lengths at index i - 1.
        for (TW_UINT16 id : {TWEI_BARCODETYPE, TWEI_BARCODETEXTLENGTH, TWEI_BARCODETEXT, TWEI_BARCODEX,
                             TWEI_BARCODEY, TWEI_BARCODEROTATION, TWEI_BARCODECONFIDENCE})
          all->Info[k++].InfoID = id;
      }
    }
    if (Entry(true, DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET, all) != TWRC_SUCCESS) {
      m_ExtImageInfo = "Not Supported";
    } else {
      for (TW_UINT32 i = 0; i < n; ++i) {
        const TW_INFO& info = all->Info[i];
        // Ids the source does not support get no line, whereas data that is merely unavailable is
        // still listed with a note.
        if (info.ReturnCode == TWRC_INFONOTSUPPORTED) continue;
        m_ExtImageInfo += ExtImageInfoName(info.InfoID) + ":\t";
        // Barcode text delivered as a handle is one block with the strings end to end, and only
        // the entry before it tells where each one stops. Both entries must have the same number
        // of items for the lengths to fit the strings. Otherwise FormatExtImageInfoItem prints
        // just the handle.
        const bool textByLength = info.InfoID == TWEI_BARCODETEXT && info.ItemType == TWTY_HANDLE && i > 0 &&
                                  all->Info[i - 1].InfoID == TWEI_BARCODETEXTLENGTH &&
                                  all->Info[i - 1].NumItems == info.NumItems && info.NumItems != 0;
        if (textByLength) {
          const std::vector<uint8_t> lengths = InfoBytes(all->Info[i - 1]);
          const TW_UINT32 lengthSize = TwainItemSize(all->Info[i - 1].ItemType);
          auto block = reinterpret_cast<TW_HANDLE>(info.Item);
          const TW_UINT32 blockSize = DsmMemSize(block);
          const auto* chars = block ? static_cast<const char*>(TwainLock(block)) : nullptr;
          size_t at = 0;
          // A zero item size must stop the loop, since the comparison with the bytes available
          // would then hold for every t.
          for (size_t t = 0; chars != nullptr && lengthSize > 0 && (t + 1) * lengthSize <= lengths.size();
               ++t) {
            TW_UINT32 length = 0;
            std::memcpy(&length, lengths.data() + t * lengthSize, std::min<TW_UINT32>(lengthSize, 4));
            // Keeps each string inside the block. With a 20-byte block and lengths 8 and 15, the
            // second string starts at 8 and is cut to 12.
            length = std::min<TW_UINT32>(length, blockSize - std::min<size_t>(at, blockSize));
            if (t > 0) m_ExtImageInfo += "\r\n\t";
            // The last byte is taken as the terminator and left out of the test, or its zero would
            // make every string look binary. A length of 8 tests 7 characters, and at most 255 are
            // tested.
            const size_t shown = std::min<size_t>(length > 0 ? length - 1 : 0, 255);
            if (Printable(chars + at, shown)) {
              m_ExtImageInfo.append(chars + at, strnlen(chars + at, std::min<size_t>(length, 255)));
            } else {
              // Data with control characters is shown as hexadecimal, at most its first 60 bytes.
              for (size_t b = 0; b < std::min<size_t>(length, 60); ++b)
                m_ExtImageInfo += Format("%2.2X ", static_cast<unsigned char>(chars[at + b]));
            }
            // Moves on by the whole length, not by the part shown, so a shortened string does not
            // shift the next one.
            at += length;
          }
          if (chars != nullptr) TwainUnlock(block);
        } else {
          m_ExtImageInfo += FormatExtImageInfoItem(info);
        }
        m_ExtImageInfo += "\r\n";
      }
      // Freeing waits for a second pass because a barcode text entry still reads the block of the
      // entry before it.
      for (TW_UINT32 i = 0; i < n; ++i) {
        const TW_INFO& info = all->Info[i];
        // The same 4-byte rule as in InfoBytes: a larger value means that Item is a handle. A
        // TWTY_HANDLE item is one whatever its size, and small values in Item itself must not be
        // freed.
        const bool large = static_cast<uint64_t>(TwainItemSize(info.ItemType)) * info.NumItems > 4;
        if (info.ReturnCode == TWRC_SUCCESS && info.Item != 0 && (large || info.ItemType == TWTY_HANDLE))
          TwainFree(reinterpret_cast<TW_HANDLE>(info.Item));
      }
    }
    TwainUnlock(handle);
    TwainFree(handle);
  } catch (...) {
    return;
  }
}

}  // namespace velodoc
