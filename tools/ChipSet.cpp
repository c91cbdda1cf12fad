// Builds one chip set of the game from its text source: the ".spr" frame
// list, the sheet "<set>.bmp", its mask "<set>_Mask.bmp" and, when the source
// gives hit rectangles, the ".rct" list.
//
// Usage: chipset <source.txt> <output folder>
//
// Source lines (blank lines and "#" comments are ignored):
//   set NAME                          the base name of the files written
//   include FILE                      reads another source (colours, pictures)
//   colour C RRGGBB | colour C none   a palette letter
//   pic NAME W H [hot X Y]            a picture: the next H lines, W letters each
//   pic NAME W H [hot X Y] draw       a picture drawn by the commands up to "end"
//   pic NAME from SRC [transforms]    a picture made from another one
//   chip NAME [kind K] [tag T] [a P] [b Q]
//     frame WAIT PIC [transforms]     one frame
//     frames WAIT PIC PIC ...         several frames with one wait
//     rect FRAME LEFT TOP RIGHT BOTTOM NOTE KIND
//   end
// Transforms: flipx, flipy, turn (a quarter turn clockwise), swap AB (letter A
// painted as B), shift DX DY, scale SX SY (squash or stretch, the bottom
// centre kept), hot X Y.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "tools/ToolCommon.h"

using namespace tools;

namespace {

constexpr uint32_t kKey = 0xFF00FF;  // sheet colour under every transparent pixel
constexpr char kClear = '.';

struct Pic {
  int w = 0, h = 0;
  int hotX = 0, hotY = 0;
  std::string cells;  // w * h palette letters, rows top to bottom
  char At(int x, int y) const { return cells[size_t(y) * w + x]; }
};

struct Frame {
  int wait = 1;
  Pic pic;
  int sheetX = 0, sheetY = 0;
};

struct Rect {
  int frame, left, top, right, bottom, kind;
  std::string note;
};

struct Chip {
  std::string name, tag, kind, a, b;
  bool tagGiven = false;
  std::vector<Frame> frames;
  std::vector<Rect> rects;
  SourceLine at;
};

struct Builder {
  std::string setName;
  std::map<char, int64_t> palette;  // -1 = transparent
  std::map<std::string, Pic> pics;
  std::vector<Chip> chips;
  std::set<std::string> includedFiles;

  void Load(const std::string& path);
  void Parse(const std::vector<SourceLine>& lines);
  Pic Transform(const SourceLine& at, Pic pic, const std::vector<std::string>& w, size_t from);
  void Draw(const SourceLine& at, Pic& pic, const std::vector<std::string>& w);
  const Pic& FindPic(const SourceLine& at, const std::string& name) {
    auto it = pics.find(name);
    if (it == pics.end()) Fail(at, "unknown picture " + name);
    return it->second;
  }
  char Letter(const SourceLine& at, const std::string& word) {
    if (word.size() != 1) Fail(at, "a palette letter is one character: " + word);
    return word[0];
  }
};

bool PlainText(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7E || c == ',') return false;
  return true;
}

void Builder::Load(const std::string& path) {
  std::string key = std::filesystem::path(path).lexically_normal().string();
  if (!includedFiles.insert(key).second) return;
  Parse(ReadSource(path));
}

Pic Builder::Transform(const SourceLine& at, Pic pic, const std::vector<std::string>& w, size_t i) {
  for (; i < w.size(); ++i) {
    const std::string& t = w[i];
    if (t == "flipx") {
      Pic r = pic;
      for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) r.cells[size_t(y) * pic.w + x] = pic.At(pic.w - 1 - x, y);
      r.hotX = pic.w - 1 - pic.hotX;
      pic = r;
    } else if (t == "flipy") {
      Pic r = pic;
      for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) r.cells[size_t(y) * pic.w + x] = pic.At(x, pic.h - 1 - y);
      r.hotY = pic.h - 1 - pic.hotY;
      pic = r;
    } else if (t == "turn") {
      Pic r;
      r.w = pic.h;
      r.h = pic.w;
      r.cells.assign(size_t(r.w) * r.h, kClear);
      for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) r.cells[size_t(x) * r.w + (pic.h - 1 - y)] = pic.At(x, y);
      r.hotX = pic.h - 1 - pic.hotY;
      r.hotY = pic.hotX;
      pic = r;
    } else if (t == "swap") {
      if (i + 1 >= w.size() || w[i + 1].size() != 2) Fail(at, "swap takes two letters, as in swap RB");
      char from = w[i + 1][0], to = w[i + 1][1];
      for (char& c : pic.cells)
        if (c == from) c = to;
      ++i;
    } else if (t == "shift") {
      if (i + 2 >= w.size()) Fail(at, "shift takes DX DY");
      int dx = ToInt(at, w[i + 1]), dy = ToInt(at, w[i + 2]);
      Pic r = pic;
      std::fill(r.cells.begin(), r.cells.end(), kClear);
      for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
          int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < pic.w && ny < pic.h) r.cells[size_t(ny) * pic.w + nx] = pic.At(x, y);
        }
      pic = r;
      i += 2;
    } else if (t == "scale") {
      // squash or stretch a standing figure: the bottom centre stays, the frame keeps its size
      if (i + 2 >= w.size()) Fail(at, "scale takes SX SY");
      double sx = ToReal(at, w[i + 1]), sy = ToReal(at, w[i + 2]);
      if (sx <= 0 || sy <= 0) Fail(at, "scale factors are above 0");
      Pic r = pic;
      for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
          double fx = pic.w / 2.0 + (x + 0.5 - pic.w / 2.0) / sx;
          double fy = pic.h + (y + 0.5 - pic.h) / sy;
          int ix = int(std::floor(fx)), iy = int(std::floor(fy));
          r.cells[size_t(y) * pic.w + x] =
              ix >= 0 && iy >= 0 && ix < pic.w && iy < pic.h ? pic.At(ix, iy) : kClear;
        }
      pic = r;
      i += 2;
    } else if (t == "hot") {
      if (i + 2 >= w.size()) Fail(at, "hot takes X Y");
      pic.hotX = ToInt(at, w[i + 1]);
      pic.hotY = ToInt(at, w[i + 2]);
      i += 2;
    } else {
      Fail(at, "unknown transform " + t);
    }
  }
  return pic;
}

void Builder::Draw(const SourceLine& at, Pic& pic, const std::vector<std::string>& w) {
  auto put = [&](int x, int y, char c) {
    if (x >= 0 && y >= 0 && x < pic.w && y < pic.h) pic.cells[size_t(y) * pic.w + x] = c;
  };
  auto need = [&](size_t n) {
    if (w.size() != n) Fail(at, w[0] + " takes " + std::to_string(n - 1) + " values");
  };
  const std::string& op = w[0];
  if (op == "fill") {
    need(2);
    std::fill(pic.cells.begin(), pic.cells.end(), Letter(at, w[1]));
  } else if (op == "dot") {
    need(4);
    put(ToInt(at, w[1]), ToInt(at, w[2]), Letter(at, w[3]));
  } else if (op == "rect") {
    need(6);
    int x0 = ToInt(at, w[1]), y0 = ToInt(at, w[2]), x1 = ToInt(at, w[3]), y1 = ToInt(at, w[4]);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) put(x, y, Letter(at, w[5]));
  } else if (op == "line") {
    need(6);
    int x0 = ToInt(at, w[1]), y0 = ToInt(at, w[2]), x1 = ToInt(at, w[3]), y1 = ToInt(at, w[4]);
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= n; ++k) {
      double t = n == 0 ? 0.0 : double(k) / n;
      put(int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), Letter(at, w[5]));
    }
  } else if (op == "ellipse" || op == "disc") {
    // ellipse CX CY RX RY C | disc CX CY R C: every pixel whose centre lies inside
    bool disc = op == "disc";
    need(disc ? 5 : 6);
    double cx = ToReal(at, w[1]), cy = ToReal(at, w[2]);
    double rx = ToReal(at, w[3]), ry = disc ? rx : ToReal(at, w[4]);
    char c = Letter(at, w[disc ? 4 : 5]);
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x) {
        double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) put(x, y, c);
      }
  } else if (op == "ring" || op == "oval") {
    // ring CX CY R T C | oval CX CY RX RY T C: the band of thickness T inside the edge
    bool ring = op == "ring";
    need(ring ? 6 : 7);
    double cx = ToReal(at, w[1]), cy = ToReal(at, w[2]);
    double rx = ToReal(at, w[3]), ry = ring ? rx : ToReal(at, w[4]);
    double t = ToReal(at, w[ring ? 4 : 5]);
    char c = Letter(at, w[ring ? 5 : 6]);
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x) {
        double dx = (x + 0.5 - cx), dy = (y + 0.5 - cy);
        double outer = (dx / rx) * (dx / rx) + (dy / ry) * (dy / ry);
        double irx = std::max(rx - t, 0.01), iry = std::max(ry - t, 0.01);
        double inner = (dx / irx) * (dx / irx) + (dy / iry) * (dy / iry);
        if (outer <= 1.0 && inner > 1.0) put(x, y, c);
      }
  } else if (op == "paste") {
    // paste PIC X Y: the picture's painted letters, its top-left at (X, Y)
    need(4);
    const Pic& src = FindPic(at, w[1]);
    int ox = ToInt(at, w[2]), oy = ToInt(at, w[3]);
    for (int y = 0; y < src.h; ++y)
      for (int x = 0; x < src.w; ++x)
        if (src.At(x, y) != kClear) put(ox + x, oy + y, src.At(x, y));
  } else {
    Fail(at, "unknown drawing command " + op);
  }
}

void Builder::Parse(const std::vector<SourceLine>& lines) {
  Chip* chip = nullptr;
  for (size_t li = 0; li < lines.size(); ++li) {
    const SourceLine& at = lines[li];
    std::vector<std::string> w = Words(at.text);
    if (w.empty()) continue;
    const std::string& op = w[0];
    if (chip) {
      if (op == "end") {
        if (chip->frames.empty()) Fail(chip->at, "chip " + chip->name + " has no frame");
        chip = nullptr;
      } else if (op == "frame") {
        if (w.size() < 3) Fail(at, "frame takes WAIT PIC");
        Frame f;
        f.wait = ToInt(at, w[1]);
        f.pic = Transform(at, FindPic(at, w[2]), w, 3);
        chip->frames.push_back(f);
      } else if (op == "frames") {
        if (w.size() < 3) Fail(at, "frames takes WAIT PIC ...");
        for (size_t i = 2; i < w.size(); ++i) {
          Frame f;
          f.wait = ToInt(at, w[1]);
          f.pic = FindPic(at, w[i]);
          chip->frames.push_back(f);
        }
      } else if (op == "rect") {
        if (w.size() != 8) Fail(at, "rect takes FRAME LEFT TOP RIGHT BOTTOM NOTE KIND");
        if (!PlainText(w[6])) Fail(at, "a note is plain text without commas");
        chip->rects.push_back({ToInt(at, w[1]), ToInt(at, w[2]), ToInt(at, w[3]), ToInt(at, w[4]),
                               ToInt(at, w[5]), ToInt(at, w[7]), w[6]});
      } else {
        Fail(at, "inside a chip only frame, frames, rect and end are allowed");
      }
      continue;
    }
    if (op == "set") {
      if (w.size() != 2 || !PlainText(w[1])) Fail(at, "set takes one plain name");
      setName = w[1];
    } else if (op == "include") {
      if (w.size() != 2) Fail(at, "include takes one file");
      Load(JoinPath(FolderOf(at.file), w[1]));
    } else if (op == "colour") {
      if (w.size() != 3) Fail(at, "colour takes a letter and RRGGBB or none");
      char c = Letter(at, w[1]);
      if (c == kClear) Fail(at, "'.' is always transparent");
      if (w[2] == "none") {
        palette[c] = -1;
      } else {
        if (w[2].size() != 6 || w[2].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          Fail(at, "a colour is six hexadecimal digits");
        uint32_t v = uint32_t(std::stoul(w[2], nullptr, 16));
        if (v == kKey) Fail(at, "FF00FF is the sheet's key colour");
        palette[c] = v;
      }
    } else if (op == "pic") {
      if (w.size() < 3) Fail(at, "pic takes NAME W H or NAME from SRC");
      const std::string& name = w[1];
      if (pics.count(name)) Fail(at, "picture " + name + " is defined twice");
      Pic pic;
      if (w[2] == "from") {
        if (w.size() < 4) Fail(at, "pic NAME from SRC");
        pic = Transform(at, FindPic(at, w[3]), w, 4);
      } else {
        if (w.size() < 4) Fail(at, "pic takes NAME W H");
        pic.w = ToInt(at, w[2]);
        pic.h = ToInt(at, w[3]);
        if (pic.w < 1 || pic.h < 1 || pic.w > 256 || pic.h > 256) Fail(at, "a picture is 1 to 256 pixels a side");
        pic.hotX = pic.w / 2;
        pic.hotY = pic.h / 2;
        pic.cells.assign(size_t(pic.w) * pic.h, kClear);
        size_t i = 4;
        bool draw = false;
        for (; i < w.size(); ++i) {
          if (w[i] == "hot" && i + 2 < w.size()) {
            pic.hotX = ToInt(at, w[i + 1]);
            pic.hotY = ToInt(at, w[i + 2]);
            i += 2;
          } else if (w[i] == "draw") {
            draw = true;
          } else {
            Fail(at, "unknown picture option " + w[i]);
          }
        }
        if (draw) {
          for (++li;; ++li) {
            if (li >= lines.size()) Fail(at, "picture " + name + " has no end");
            std::vector<std::string> d = Words(lines[li].text);
            if (d.empty()) continue;
            if (d[0] == "end") break;
            Draw(lines[li], pic, d);
          }
        } else {
          for (int y = 0; y < pic.h; ++y) {
            ++li;
            if (li >= lines.size()) Fail(at, "picture " + name + " needs " + std::to_string(pic.h) + " rows");
            const std::string& row = lines[li].text;
            if (int(row.size()) != pic.w)
              Fail(lines[li], "a row of " + name + " must be " + std::to_string(pic.w) + " letters");
            for (int x = 0; x < pic.w; ++x) pic.cells[size_t(y) * pic.w + x] = row[x];
          }
        }
      }
      pics[name] = pic;
    } else if (op == "chip") {
      if (w.size() < 2 || !PlainText(w[1])) Fail(at, "chip takes a plain name");
      for (const Chip& c : chips)
        if (c.name == w[1]) Fail(at, "chip " + w[1] + " is defined twice");
      chips.push_back(Chip{});
      chip = &chips.back();
      chip->name = w[1];
      chip->at = at;
      for (size_t i = 2; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) Fail(at, "chip option " + w[i] + " needs a value");
        const std::string& v = w[i + 1];
        if (!PlainText(v)) Fail(at, "free texts are plain words without commas");
        if (w[i] == "kind") chip->kind = v;
        else if (w[i] == "tag") chip->tag = v, chip->tagGiven = true;
        else if (w[i] == "a") chip->a = v;
        else if (w[i] == "b") chip->b = v;
        else Fail(at, "unknown chip option " + w[i]);
      }
      if (!chip->tagGiven) chip->tag = chip->kind;
    } else {
      Fail(at, "unknown directive " + op);
    }
  }
  if (chip) Fail(chip->at, "chip " + chip->name + " has no end");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: chipset <source.txt> <output folder>");
  Builder b;
  b.Load(argv[1]);
  if (b.setName.empty()) Fail(std::string(argv[1]) + ": no set line");
  if (b.chips.empty()) Fail(std::string(argv[1]) + ": no chip");

  // Every letter used must be in the palette.
  for (Chip& c : b.chips)
    for (Frame& f : c.frames)
      for (char ch : f.pic.cells)
        if (ch != kClear && !b.palette.count(ch))
          Fail(c.at, std::string("chip ") + c.name + " uses letter '" + ch + "' that has no colour");

  // Lay the frames out on the sheet, one row of shelves after another, from
  // (1, 1) so that pixel (0, 0) always holds the key colour. A picture that
  // occurs twice is stored once.
  int sheetWidth = 256;
  for (Chip& c : b.chips)
    for (Frame& f : c.frames) sheetWidth = std::max(sheetWidth, f.pic.w + 2);
  std::map<std::string, std::pair<int, int>> placed;
  int x = 1, y = 1, shelf = 0;
  std::vector<std::pair<const Frame*, std::pair<int, int>>> drawn;
  for (Chip& c : b.chips)
    for (Frame& f : c.frames) {
      std::string key = std::to_string(f.pic.w) + "x" + std::to_string(f.pic.h) + ":" + f.pic.cells;
      auto it = placed.find(key);
      if (it == placed.end()) {
        if (x + f.pic.w + 1 > sheetWidth) {
          x = 1;
          y += shelf + 1;
          shelf = 0;
        }
        it = placed.emplace(key, std::make_pair(x, y)).first;
        drawn.push_back({&f, {x, y}});
        x += f.pic.w + 1;
        shelf = std::max(shelf, f.pic.h);
      }
      f.sheetX = it->second.first;
      f.sheetY = it->second.second;
    }
  int sheetHeight = y + shelf + 1;
  Picture sheet(sheetWidth, sheetHeight, kKey), mask(sheetWidth, sheetHeight, 0xFFFFFF);
  for (auto& [f, pos] : drawn)
    for (int py = 0; py < f->pic.h; ++py)
      for (int px = 0; px < f->pic.w; ++px) {
        char ch = f->pic.At(px, py);
        if (ch == kClear) continue;
        int64_t colour = b.palette[ch];
        if (colour < 0) continue;
        sheet.At(pos.first + px, pos.second + py) = uint32_t(colour);
        mask.At(pos.first + px, pos.second + py) = 0;
      }

  std::ostringstream spr, rct;
  for (const Chip& c : b.chips) {
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      spr << c.name << ',' << i << ',' << f.wait << ',' << f.pic.w << ',' << f.pic.h << ',' << f.pic.hotX << ','
          << f.pic.hotY << ',' << f.sheetX << ',' << f.sheetY << ',' << c.tag << ',' << c.kind << ',' << c.a << ','
          << c.b << "\n";
    }
    for (const Rect& r : c.rects) {
      if (r.frame < 0 || r.frame >= int(c.frames.size())) Fail(c.at, "a rect names a frame the chip lacks");
      rct << c.name << ',' << r.frame << ',' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ','
          << r.note << ',' << r.kind << "\n";
    }
  }
  // The lists end without a line break after the last record: a trailing
  // empty line would be read as a record of its own.
  auto trimmed = [](std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  };
  const std::string out = argv[2];
  WriteFile(JoinPath(out, b.setName + ".spr"), trimmed(spr.str()));
  if (!rct.str().empty()) WriteFile(JoinPath(out, b.setName + ".rct"), trimmed(rct.str()));
  WriteFile(JoinPath(out, b.setName + ".bmp"), EncodeBmp24(sheet));
  WriteFile(JoinPath(out, b.setName + "_Mask.bmp"), EncodeBmp24(mask));
  return 0;
}
