/*
 * Converts texts between the two encodings, reads whole files and prepares data for the report
 * tests. smallCase only fills the buffers of an AttFiles, so a test still has to write and open
 * them. appendDerived comes after that open, because opening a run recreates the derived files
 * empty.
 */
#include "attendance/report_fixture.h"

#include <iconv.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ovx::test::att {

namespace {
std::string convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  // Four output bytes for each input byte, plus 16, leave room for the whole result in one iconv
  // call; the unused tail is cut off afterwards.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
  out.resize(out.size() - dstLeft);
  return out;
}
}  // namespace

std::string gb2312(const std::string& utf8) { return convert(utf8, "GB2312", "UTF-8"); }
std::string utf8FromGb2312(const std::string& gb) { return convert(gb, "UTF-8", "GB2312"); }

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void smallCase(AttFiles& f) {
  f.users = userRecord(9, "Zhang", 1, {1, 0, 0, 0}, "9");
  f.depts = deptRecord(1, "Sales");
  f.classes = classRecord(1, "Day", 8, 0, 17, 0);
  RulesSetup r;
  r.units = {1, 1, 1, 3};
  f.rules = rulesRecord(r);
}

void appendDerived(const AttFiles& f, const std::string& name, const void* rec, std::size_t n) {
  std::ofstream out(f.path(name), std::ios::binary | std::ios::app);
  out.write(static_cast<const char*>(rec), static_cast<std::streamsize>(n));
}

}  // namespace ovx::test::att
