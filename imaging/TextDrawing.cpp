// Text lines for the archive seal: fontconfig finds the face, FreeType gives
// its outlines, AGG fills them antialiased.
#include "imaging/TextDrawing.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <agg_conv_curve.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <cmath>
#include <mutex>

#include "core/Logger.h"

namespace velodoc {

namespace {

// Finds an installed face that covers a whole line of text, sizes it and paints the line centred
// in a cell of a 24-bit image. CTextFont::Open tries the family names in order through
// MatchFamily, loads the chosen file and fixes the cell height, ascent and emboldening strength
// that measuring and drawing then share. DrawCentred places the pen from LineWidth, and
// OutlineSink carries each glyph's contours from FreeType into an AGG path for filling. LineWidth
// and DrawCentred must advance by the same formula, or the line drifts off centre.
constexpr char kFallbackFamilies[][24] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC"};

// fontconfig's configuration is process-wide: one look-up at a time.
std::mutex& FontconfigLock() {
  static std::mutex lock;
  return lock;
}

struct FontFile {
  std::string path;
  int index = 0;
  std::string family;
  bool bold = false;  // the file's face is bold itself
};

// The face fontconfig gives for `family` in bold, when it is that family and
// holds every character of the text.
bool MatchFamily(const std::string& family, const std::u32string& text, FontFile& out) {
  std::lock_guard<std::mutex> guard(FontconfigLock());
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Both substitutions have to run before the match: the first applies the configured aliases, the
  // second fills in the properties still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;

  // fontconfig answers with its nearest font even when the family is not installed, so the result
  // counts only if one of its names, compared without case, is the one asked for.
  bool named = false;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) named = true;
  FcCharSet* chars = nullptr;
  bool covers = named && FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch;
  // A single missing character rejects the family; chars is read only while covers holds, because
  // otherwise it may still be null.
  for (char32_t c : text)
    if (covers && !FcCharSetHasChar(chars, static_cast<FcChar32>(c))) covers = false;
  FcChar8* file = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR;
  const bool found = covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    // The strings belong to the match pattern, so the path is copied before that pattern is
    // destroyed. A face that reports no weight counts as regular and is emboldened later.
    out = FontFile{reinterpret_cast<const char*>(file), index, family, weight >= FC_WEIGHT_DEMIBOLD};
  }
  FcPatternDestroy(match);
  return found;
}

// Outline of one glyph into an AGG path at the pen position (y down).
class OutlineSink {
 public:
  OutlineSink(agg::path_storage& path, double x, double y) : m_path(path), m_x(x), m_y(y) {}
  // FreeType coordinates are 26.6 fixed point with y upwards, hence the division by 64 and the
  // subtraction in Y. With the pen at (10, 26), the point (96, 640) lands at (11.5, 16).
  double X(const FT_Vector* v) const { return m_x + v->x / 64.0; }
  double Y(const FT_Vector* v) const { return m_y - v->y / 64.0; }

  // FreeType does not announce the end of a contour, so each new one closes its predecessor;
  // DrawCentred closes the last. Returning 0 lets the decomposition continue.
  static int MoveTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->m_path.close_polygon();
    s->m_path.move_to(s->X(to), s->Y(to));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->m_path.line_to(s->X(to), s->Y(to));
    return 0;
  }
  static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->m_path.curve3(s->X(c), s->Y(c), s->X(to), s->Y(to));
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->m_path.curve4(s->X(c1), s->Y(c1), s->X(c2), s->Y(c2), s->X(to), s->Y(to));
    return 0;
  }

 private:
  agg::path_storage& m_path;
  double m_x, m_y;
};

}  // namespace

struct CTextFont::Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes before the library that owns it. Either may be null when Open gave up partway.
  ~Library() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// The requested face comes first and is not repeated if it is also a fallback; an empty name
// leaves just the fallbacks.
std::vector<std::string> FontFamiliesFor(const std::string& face) {
  std::vector<std::string> families;
  if (!face.empty()) families.push_back(face);
  for (const char* f : kFallbackFamilies)
    if (face != f) families.emplace_back(f);
  return families;
}

// Defaulted here because destroying the owned Library needs its complete type.
CTextFont::~CTextFont() = default;

std::unique_ptr<CTextFont> CTextFont::Open(const std::vector<std::string>& families,
                                           const std::u32string& text, int height) {
  if (height == 0 || height > kMaxImageSide || height < -kMaxImageSide) return nullptr;
  FontFile file;
  bool found = false;
  // The first family that covers the whole text wins, so one line never mixes faces.
  for (const std::string& family : families)
    if ((found = MatchFamily(family, text, file))) break;
  if (!found) return nullptr;

  std::unique_ptr<CTextFont> font(new CTextFont);
  font->m_lib = std::make_unique<Library>();
  Library& lib = *font->m_lib;
  if (FT_Init_FreeType(&lib.library) != 0 ||
      FT_New_Face(lib.library, file.path.c_str(), file.index, &lib.face) != 0) {
    LogDebug("font %s cannot be opened\r\n", file.path.c_str());
    return nullptr;
  }
  FT_Face face = lib.face;
  if (!FT_IS_SCALABLE(face)) return nullptr;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Version 0xFFFF marks a font without an OS/2 table. The hhea-style descender is negative below
  // the baseline, while usWinDescent is positive, hence the sign change.
  double ascent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : face->ascender;
  double descent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : -face->descender;
  if (ascent + descent <= 0) return nullptr;

  // A positive height is the cell, a negative one the em.
  const double cell = height > 0 ? height : -height * (ascent + descent) / face->units_per_EM;
  // With 1000 units per em, ascent 900 and descent 300, a height of 24 gives an em of 20 and an
  // ascent of 18 pixels; a height of -20 gives the same cell of 24.
  const double em = cell * face->units_per_EM / (ascent + descent);
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) return nullptr;
  font->m_family = file.family;
  font->m_cellHeight = static_cast<int>(std::lround(cell));
  font->m_ascent = static_cast<int>(std::lround(cell * ascent / (ascent + descent)));
  font->m_syntheticBold = !file.bold;
  // FreeType's own emboldening strength: a 24th of the em.
  if (font->m_syntheticBold) font->m_emboldenStrength = static_cast<long>(std::lround(em * 64 / 24));
  return font;
}

int CTextFont::LineWidth(const std::u32string& text) const {
  FT_Face face = m_lib->face;
  int width = 0;
  for (char32_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    // Advances are 26.6 values, rounded to whole pixels glyph by glyph: 672 with strength 53 gives
    // 757 >> 6 = 11. Characters that fail to load add nothing, as in DrawCentred.
    width += static_cast<int>((face->glyph->advance.x + m_emboldenStrength + 32) >> 6);
  }
  return width;
}

void CTextFont::DrawCentred(ImageBuffer& surface, const TextCell& cell, const std::u32string& text,
                            ColorRef colour) const {
  if (surface.bitCount != 24 || surface.Empty() || cell.right <= cell.left || cell.bottom <= cell.top) return;
  agg::rendering_buffer rows(surface.Data(), surface.width, surface.height, -surface.Stride());  // y down
  agg::pixfmt_bgr24 pixels(rows);
  agg::renderer_base<agg::pixfmt_bgr24> base(pixels);
  // AGG's clip box includes its right and bottom edges, hence the minus one. Text larger than the
  // cell is cut at its borders.
  base.clip_box(cell.left, cell.top, cell.right - 1, cell.bottom - 1);
  agg::renderer_scanline_aa_solid<agg::renderer_base<agg::pixfmt_bgr24>> solid(base);
  solid.color(agg::rgba8(RedOf(colour), GreenOf(colour), BlueOf(colour)));

  // DT_CENTER | DT_VCENTER: whole-pixel offsets, halves truncated.
  double x = cell.left + ((cell.right - cell.left) - LineWidth(text)) / 2;
  const double baseline = cell.top + ((cell.bottom - cell.top) - m_cellHeight) / 2 + m_ascent;

  FT_Face face = m_lib->face;
  agg::rasterizer_scanline_aa<> raster;
  agg::scanline_u8 scanline;
  const FT_Outline_Funcs funcs{
      &OutlineSink::MoveTo, &OutlineSink::LineTo, &OutlineSink::ConicTo, &OutlineSink::CubicTo, 0, 0};
  for (char32_t c : text) {
    if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    FT_GlyphSlot glyph = face->glyph;
    // Blank glyphs such as a space have no points: nothing is drawn, but the pen still advances.
    if (glyph->format == FT_GLYPH_FORMAT_OUTLINE && glyph->outline.n_points > 0) {
      if (m_emboldenStrength) FT_Outline_Embolden(&glyph->outline, m_emboldenStrength);
      agg::path_storage path;
      OutlineSink sink(path, x, baseline);
      FT_Outline_Decompose(&glyph->outline, &funcs, &sink);
      path.close_polygon();
      // The rasterizer takes straight segments, so the path's curves are flattened on the way in.
      agg::conv_curve<agg::path_storage> curves(path);
      raster.reset();
      raster.filling_rule(glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL ? agg::fill_even_odd
                                                                          : agg::fill_non_zero);
      raster.add_path(curves);
      agg::render_scanlines(raster, scanline, solid);
    }
    x += static_cast<int>((glyph->advance.x + m_emboldenStrength + 32) >> 6);
  }
}

}  // namespace velodoc
