// Look-ups in the user, time-class and department files. Each table is read
// once per run and indexed by its first record of a number, which is what a
// scan from the start of the file finds.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "attendance/att_engine.h"
#include "attendance/att_pin2width.h"

namespace ovx::att {

namespace {

template <typename Rec>
std::vector<Rec> readRecords(int fd, std::size_t limit) {
  std::vector<std::uint8_t> data = readWhole(fd);
  // The record size comes from the raw array, not from the struct around it.
  std::size_t count = data.size() / sizeof(Rec{}.raw);  // a short tail is not a record
  count = std::min(count, limit);
  std::vector<Rec> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(out[i].raw.data(), data.data() + i * out[i].raw.size(), out[i].raw.size());
  }
  return out;
}

void loadUsers(Engine& e) {
  if (e.usersLoaded) return;
  // Set before the read, so an empty file is not read again on each look-up.
  e.usersLoaded = true;
  e.users = readRecords<UserRec>(e.fd[kFileUser], SIZE_MAX);
  // emplace leaves an existing key alone, so the first record of a repeated number wins.
  for (std::size_t i = 0; i < e.users.size(); ++i) e.userIndex.emplace(e.users[i].number(), i);
}

void loadClasses(Engine& e) {
  if (e.classesLoaded) return;
  e.classesLoaded = true;
  e.classes = readRecords<ClassRec>(e.fd[kFileClass], SIZE_MAX);
  for (std::size_t i = 0; i < e.classes.size(); ++i) e.classIndex.emplace(e.classes[i].id(), i);
}

}  // namespace

const std::vector<UserRec>& allUsers(Engine& e) {
  loadUsers(e);
  return e.users;
}

const UserRec* findUser(Engine& e, std::uint32_t userNo) {
  loadUsers(e);
  // The key is 16 bits wide, so 65537 finds user 1. The result points into e.users and lasts only
  // as long as that table does.
  auto it = e.userIndex.find(static_cast<std::uint16_t>(userNo));
  return it == e.userIndex.end() ? nullptr : &e.users[it->second];
}

const ClassRec* findClass(Engine& e, std::uint32_t classId) {
  loadClasses(e);
  auto it = e.classIndex.find(static_cast<std::uint16_t>(classId));
  return it == e.classIndex.end() ? nullptr : &e.classes[it->second];
}

const DeptRec* findDept(Engine& e, std::uint32_t deptNo) {
  if (!e.deptsLoaded) {
    e.deptsLoaded = true;
    // Records after the first kMaxDepts are not loaded and so cannot be found.
    e.depts = readRecords<DeptRec>(e.fd[kFileDept], kMaxDepts);
  }
  for (const DeptRec& d : e.depts) {
    // Only the low byte of the argument counts: 257 matches department 1.
    if (d.number() == static_cast<std::uint8_t>(deptNo)) return &d;
  }
  return nullptr;
}

// Records numbered 0 are left out, and group 0 selects every department. The pointers refer to
// e.users, not to copies.
std::vector<const UserRec*> userList(Engine& e, int group) {
  loadUsers(e);
  std::vector<const UserRec*> out;
  for (const UserRec& u : e.users) {
    if (u.number() == 0) continue;
    if (group != 0 && u.dept() != static_cast<std::uint8_t>(group)) continue;
    out.push_back(&u);
  }
  if (pin2Width() == 5) {
    // The stable sort keeps records with the same number in file order.
    std::stable_sort(out.begin(), out.end(), [](const UserRec* a, const UserRec* b) {
      return a->number() < b->number();
    });
  }
  return out;
}

}  // namespace ovx::att
