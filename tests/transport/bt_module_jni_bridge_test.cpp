// The JNI side of the Bluetooth bridge against a fake Java environment: the
// manager is looked up by its names and signatures, frames travel through
// its write and read methods as (array, 0, count), every local reference
// is released, and missing pieces leave the bridge unbound with nothing
// referenced.
#include <gtest/gtest.h>

#include "transport/bt_bridge_jni.h"

#ifdef OVX_BT_BRIDGE_JNI

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "ovx/comm_bluetooth.h"
#include "transport/bt_bridge.h"

namespace {

using ovx::test::Bytes;

// Puts a hand-made JNI function table in place of a Java VM, so that the Bluetooth bridge can be
// bound, used and unbound without Java. The table's functions cannot carry state of their own, so
// they work on one FakeJava through gJava: they log lookups and calls, count references and hold
// the bytes sent and received. The tests bind first, then send frames or raw bytes through the
// bridge and compare these records. TearDown() unbinds and expects no global reference to be left.
// Without the JNI headers a single skipped test takes the place of all this.
struct FakeArray {
  std::vector<jbyte> bytes;
};

// One call of the Java write or read method. The array's length is kept beside the count to show
// that the bridge passes an array of just the size it uses.
struct Call {
  std::string method;
  size_t arrayLength;
  jint offset;
  jint count;
};

// One fake VM: its objects are the addresses of a few tokens.
struct FakeJava {
  // JNI handles are opaque to native code, so any distinct address will do. The addresses belong
  // to the FakeJava object and stay the same when a new value is assigned to it.
  char factoryTok = 0, managerTok = 0, managerClassTok = 0, fieldTok = 0, writeTok = 0, readTok = 0;
  jclass factory() { return reinterpret_cast<jclass>(&factoryTok); }
  jobject manager() { return reinterpret_cast<jobject>(&managerTok); }
  jclass managerClass() { return reinterpret_cast<jclass>(&managerClassTok); }

  // Each switch takes one piece away, so that binding stops at that step.
  bool hasFactory = true, hasField = true, managerSet = true, hasWrite = true, hasRead = true;
  bool attached = true;
  // Works once: the call that throws resets it, so the next call succeeds.
  bool throwOnNextCall = false;
  bool exceptionPending = false;
  // References now held: creating one adds 1 and deleting one takes 1 away, so anything but 0 at
  // the end is a leak or a double release.
  int globals = 0, locals = 0;
  // The arrays still alive. They are freed when their local reference is deleted, or in TearDown()
  // if that never happened.
  std::set<FakeArray*> arrays;
  std::vector<std::string> lookups;
  std::vector<Call> calls;
  Bytes written;
  Bytes incoming;
  size_t readPos = 0;
  int readClaimExtra = 0;  // read reports this many bytes more than it gave
  // Stays set once a region call has gone outside its array.
  bool outOfBounds = false;
};

FakeJava* gJava = nullptr;

FakeArray* arrayOf(jobject a) { return reinterpret_cast<FakeArray*>(a); }

// The array is looked up among the live ones first, so a released one is never read. The sum is
// done in size_t because start + len could overflow a jsize.
bool regionOk(jbyteArray a, jsize start, jsize len) {
  FakeArray* arr = arrayOf(a);
  const bool ok = gJava->arrays.count(arr) == 1 && start >= 0 && len >= 0 &&
                  static_cast<size_t>(start) + static_cast<size_t>(len) <= arr->bytes.size();
  if (!ok) gJava->outOfBounds = true;
  return ok;
}

// Stands in for both Java methods, with the arguments (array, offset, count) in the jvalue array.
// The call is logged before a requested exception is raised, and such a call moves no bytes and
// returns 0.
jint JNICALL callIntA(JNIEnv*, jobject obj, jmethodID method, const jvalue* args) {
  FakeJava& j = *gJava;
  if (obj != j.manager()) return -100;
  FakeArray* arr = arrayOf(args[0].l);
  const jint offset = args[1].i;
  const jint count = args[2].i;
  const bool isWrite = method == reinterpret_cast<jmethodID>(&j.writeTok);
  j.calls.push_back({isWrite ? "write" : "read", arr->bytes.size(), offset, count});
  if (j.throwOnNextCall) {
    j.throwOnNextCall = false;
    j.exceptionPending = true;
    return 0;
  }
  if (isWrite) {
    for (jint i = 0; i < count; ++i) j.written.push_back(static_cast<uint8_t>(arr->bytes[offset + i]));
    return count;
  }
  // readPos never passes the end, since it grows by n at most, so the subtraction cannot wrap
  // below zero.
  const size_t n = std::min(static_cast<size_t>(count), j.incoming.size() - j.readPos);
  for (size_t i = 0; i < n; ++i) arr->bytes[offset + i] = static_cast<jbyte>(j.incoming[j.readPos + i]);
  j.readPos += n;
  // The extra is added only when bytes were given, so a read with nothing waiting still returns 0.
  return static_cast<jint>(n) + (n > 0 ? j.readClaimExtra : 0);
}

// The entries not filled in stay null, so a bridge that starts to use another JNI function crashes
// here until that function is added to the fake.
JNINativeInterface_ makeFunctions() {
  JNINativeInterface_ f{};
  f.FindClass = [](JNIEnv*, const char* name) -> jclass {
    gJava->lookups.push_back(std::string("class ") + name);
    if (!gJava->hasFactory || std::string(name) != ovx::btjni::kBtFactoryClass) {
      // A failed lookup in JNI returns null and leaves an exception pending, which the bridge has
      // to clear.
      gJava->exceptionPending = true;
      return nullptr;
    }
    ++gJava->locals;
    return gJava->factory();
  };
  // The same handle is returned and only the count changes, so tests can compare a global
  // reference directly with java_.manager().
  f.NewGlobalRef = [](JNIEnv*, jobject o) -> jobject { return ++gJava->globals, o; };
  f.DeleteGlobalRef = [](JNIEnv*, jobject) { --gJava->globals; };
  f.DeleteLocalRef = [](JNIEnv*, jobject o) {
    --gJava->locals;
    FakeArray* arr = arrayOf(o);
    // The handle may also be a class or the manager. Only an address found among the arrays is
    // deleted.
    if (gJava->arrays.erase(arr) == 1) delete arr;
  };
  f.ExceptionCheck = [](JNIEnv*) -> jboolean { return gJava->exceptionPending ? JNI_TRUE : JNI_FALSE; };
  f.ExceptionClear = [](JNIEnv*) { gJava->exceptionPending = false; };
  f.GetStaticFieldID = [](JNIEnv*, jclass c, const char* name, const char* sig) -> jfieldID {
    gJava->lookups.push_back(std::string("field ") + name + " " + sig);
    if (c != gJava->factory() || !gJava->hasField || std::string(name) != ovx::btjni::kBtManagerField ||
        std::string(sig) != ovx::btjni::kBtManagerFieldType) {
      gJava->exceptionPending = true;
      return nullptr;
    }
    return reinterpret_cast<jfieldID>(&gJava->fieldTok);
  };
  f.GetStaticObjectField = [](JNIEnv*, jclass, jfieldID) -> jobject {
    // A null field value is not an error in Java: no exception is raised and no reference is
    // counted, unlike a missing field.
    if (!gJava->managerSet) return nullptr;
    ++gJava->locals;
    return gJava->manager();
  };
  f.GetObjectClass = [](JNIEnv*, jobject o) -> jclass {
    if (o != gJava->manager()) return nullptr;
    ++gJava->locals;
    return gJava->managerClass();
  };
  f.GetMethodID = [](JNIEnv*, jclass c, const char* name, const char* sig) -> jmethodID {
    gJava->lookups.push_back(std::string("method ") + name + " " + sig);
    const std::string n = name;
    const bool known = c == gJava->managerClass() && std::string(sig) == "([BII)I" &&
                       ((n == "write" && gJava->hasWrite) || (n == "read" && gJava->hasRead));
    if (!known) {
      gJava->exceptionPending = true;
      return nullptr;
    }
    return reinterpret_cast<jmethodID>(n == "write" ? &gJava->writeTok : &gJava->readTok);
  };
  f.NewByteArray = [](JNIEnv*, jsize n) -> jbyteArray {
    auto* arr = new FakeArray{std::vector<jbyte>(static_cast<size_t>(n), 0)};
    gJava->arrays.insert(arr);
    ++gJava->locals;
    return reinterpret_cast<jbyteArray>(arr);
  };
  f.SetByteArrayRegion = [](JNIEnv*, jbyteArray a, jsize start, jsize len, const jbyte* src) {
    if (regionOk(a, start, len)) std::copy_n(src, len, arrayOf(a)->bytes.begin() + start);
  };
  f.GetByteArrayRegion = [](JNIEnv*, jbyteArray a, jsize start, jsize len, jbyte* dst) {
    if (regionOk(a, start, len)) std::copy_n(arrayOf(a)->bytes.begin() + start, len, dst);
  };
  f.CallIntMethodA = callIntA;
  return f;
}

class BtJniBridgeTest : public ::testing::Test {
 protected:
  // Builds the chain that the bridge follows: from vm_ through GetEnv to env_, and from there to
  // the fake functions. gJava has to be set before any of them is called.
  void SetUp() override {
    gJava = &java_;
    functions_ = makeFunctions();
    env_.functions = &functions_;
    invoke_ = JNIInvokeInterface_{};
    invoke_.GetEnv = [](JavaVM*, void** penv, jint version) -> jint {
      // Only version 1.4 is answered. Any other request looks like a thread that is not attached.
      if (!gJava->attached || version != JNI_VERSION_1_4) return JNI_EDETACHED;
      *penv = gEnv;
      return JNI_OK;
    };
    vm_.functions = &invoke_;
    gEnv = &env_;
  }
  void TearDown() override {
    // Unbinding comes first, while gJava is still set, because releasing the global references
    // runs through the fake. It also runs after a test that has already unbound, and then must not
    // release anything twice.
    ovx::btjni::unbindBluetoothBridgeJava(&env_);
    EXPECT_EQ(java_.globals, 0) << "every global reference released";
    for (FakeArray* a : java_.arrays) delete a;
    gJava = nullptr;
  }

  // Static because the GetEnv lambda must convert to a plain function pointer and so cannot
  // capture the fixture.
  static JNIEnv* gEnv;
  FakeJava java_;
  JNINativeInterface_ functions_{};
  JNIEnv env_{};
  JNIInvokeInterface_ invoke_{};
  JavaVM vm_{};
};

JNIEnv* BtJniBridgeTest::gEnv = nullptr;

TEST_F(BtJniBridgeTest, BoundManagerCarriesFramesThroughWriteAndRead) {
  ASSERT_EQ(ovx::btjni::bindBluetoothBridgeJava(&vm_, &env_), ovx::btjni::BtJavaBind::Bound);
  // The lookups are compared in order, and each one happens exactly once.
  EXPECT_EQ(java_.lookups, (std::vector<std::string>{
                               "class com/norvale/android/bluetooth/XQBluetoothFactory",
                               "field mXQBluetoothManager Lcom/norvale/android/bluetooth/XQBluetoothManager;",
                               "method write ([BII)I", "method read ([BII)I"}));
  EXPECT_EQ(java_.globals, 3) << "factory class, manager, manager class";
  EXPECT_EQ(java_.locals, 0);
  EXPECT_EQ(ovx::btjni::gBluetoothCommuClassInfo.manager, java_.manager());

  ST_COMM_PARAMS p = ovx::test::linkParams(1024, 500);
  void* h = COMM_BLUETOOTH_INIT(&p, "", 0, 0);
  ASSERT_NE(h, nullptr);
  Bytes data(39);
  // The values run from 0xF0 to 0xFF and wrap to 0x00 at the 17th byte, so bytes that are negative
  // as a jbyte are covered too.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xF0 + i);
  // 39 data bytes and 8 bytes of framing make 47.
  EXPECT_EQ(COMM_BLUETOOTH_SENDCMD(h, 0x11, data.data(), 39, nullptr), 47);
  EXPECT_EQ(java_.written, ovx::test::dornFrame(0x11, data));
  ASSERT_EQ(java_.calls.size(), 3u);
  for (const Call& c : java_.calls) {
    EXPECT_EQ(c.method, "write");
    EXPECT_EQ(c.offset, 0);
    EXPECT_EQ(static_cast<size_t>(c.count), c.arrayLength);
  }
  // The frame goes out in pieces: the first two calls carry 40 of the 47 bytes and the last one
  // the remaining 7.
  EXPECT_EQ(java_.calls[2].count, 7);

  java_.calls.clear();
  java_.incoming = ovx::test::dornFrame(0x22, {1, 2, 3, 0xFF});
  int cmd = -1;
  unsigned char buf[16];
  // Goes in as the size of the buffer and comes back as the number of data bytes. The return value
  // counts the whole frame, 4 + 8 = 12.
  int len = sizeof buf;
  EXPECT_EQ(COMM_BLUETOOTH_READCMD(h, &cmd, buf, &len, 500), 12);
  EXPECT_EQ(cmd, 0x22);
  ASSERT_EQ(len, 4);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{1, 2, 3, 0xFF}));
  ASSERT_FALSE(java_.calls.empty());
  EXPECT_EQ(java_.calls[0].method, "read");
  EXPECT_EQ(java_.calls[0].count, 5) << "the head first";
  EXPECT_EQ(java_.locals, 0) << "every byte array released";
  EXPECT_FALSE(java_.outOfBounds);
  COMM_BLUETOOTH_CLOSE(h);

  ovx::btjni::unbindBluetoothBridgeJava(&env_);
  EXPECT_EQ(ovx::boundBtBridge(), nullptr);
  EXPECT_EQ(java_.globals, 0);
}

TEST_F(BtJniBridgeTest, MissingPiecesLeaveTheBridgeUnbound) {
  struct Case {
    const char* name;
    // A pointer to the switch, so that one loop can turn off a different piece in each case.
    bool FakeJava::*missing;
    ovx::btjni::BtJavaBind expect;
    const char* condition;
    const char* message;
  };
  const Case cases[] = {
      {"factory", &FakeJava::hasFactory, ovx::btjni::BtJavaBind::NoFactoryClass, "! cl_bt",
       "Unable to find class com/norvale/android/bluetooth/XQBluetoothFactory"},
      {"field", &FakeJava::hasField, ovx::btjni::BtJavaBind::NoManagerField, "! obj_fid",
       "Unable to find static field mXQBluetoothManager"},
      {"manager", &FakeJava::managerSet, ovx::btjni::BtJavaBind::NoManager, nullptr, nullptr},
      {"write", &FakeJava::hasWrite, ovx::btjni::BtJavaBind::NoWriteMethod,
       "! gBluetoothCommuClassInfo.BluetoothWrite", "Unable to find static method write"},
      {"read", &FakeJava::hasRead, ovx::btjni::BtJavaBind::NoReadMethod,
       "! gBluetoothCommuClassInfo.BluetoothRead", "Unable to find static method read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with every piece present and all counters at 0.
    java_ = FakeJava{};
    java_.*c.missing = false;
    EXPECT_EQ(ovx::btjni::bindBluetoothBridgeJava(&vm_, &env_), c.expect);
    EXPECT_EQ(ovx::boundBtBridge(), nullptr);
    // The later cases fail after earlier lookups have succeeded, so whatever was referenced up to
    // that point has to be given back.
    EXPECT_EQ(java_.globals, 0) << "nothing stays referenced";
    EXPECT_EQ(java_.locals, 0);
    EXPECT_FALSE(java_.exceptionPending) << "lookup exception cleared";
    const ovx::btjni::BtBindAssertion a = ovx::btjni::btJavaBindAssertion(c.expect);
    // A manager that is not set has no assertion text, unlike the pieces that are missing from the
    // Java classes.
    if (c.condition == nullptr) {
      EXPECT_EQ(a.condition, nullptr);
      EXPECT_EQ(a.message, nullptr);
    } else {
      ASSERT_NE(a.condition, nullptr);
      EXPECT_STREQ(a.condition, c.condition);
      EXPECT_STREQ(a.message, c.message);
    }
  }
  EXPECT_EQ(ovx::btjni::bindBluetoothBridgeJava(nullptr, &env_), ovx::btjni::BtJavaBind::NoVm);
}

TEST_F(BtJniBridgeTest, ThreadUnknownToTheVmSeesALostLink) {
  ASSERT_EQ(ovx::btjni::bindBluetoothBridgeJava(&vm_, &env_), ovx::btjni::BtJavaBind::Bound);
  // The binding stays in place, but GetEnv now fails, so the bridge has no environment to call
  // Java with and returns -2 without trying.
  java_.attached = false;
  unsigned char b[4] = {1, 2, 3, 4};
  EXPECT_EQ(BTWrite(b, 0, 4), -2);
  EXPECT_EQ(BTRead(b, 0, 4), -2);
  EXPECT_TRUE(java_.calls.empty());
}

TEST_F(BtJniBridgeTest, JavaExceptionCountsAsNothingTakenAndIsCleared) {
  ASSERT_EQ(ovx::btjni::bindBluetoothBridgeJava(&vm_, &env_), ovx::btjni::BtJavaBind::Bound);
  unsigned char b[4] = {1, 2, 3, 4};
  java_.throwOnNextCall = true;
  EXPECT_EQ(BTWrite(b, 0, 4), -1);
  EXPECT_FALSE(java_.exceptionPending);
  // The binding survives the exception: the next write goes through and takes all four bytes.
  EXPECT_EQ(BTWrite(b, 0, 4), 4);
  EXPECT_EQ(java_.locals, 0);
}

TEST_F(BtJniBridgeTest, ReadClaimingMoreThanItsArrayCopiesOnlyTheArray) {
  ASSERT_EQ(ovx::btjni::bindBluetoothBridgeJava(&vm_, &env_), ovx::btjni::BtJavaBind::Bound);
  // Six bytes wait and four are asked for, so the fake hands over four but reports 4 + 100 = 104.
  java_.incoming = {5, 6, 7, 8, 9, 10};
  java_.readClaimExtra = 100;
  unsigned char b[8] = {0};
  EXPECT_EQ(BTRead(b, 2, 4), 4);
  // The bytes land at the offset: 5 to 8 fill b[2] to b[5], and the neighbours on both sides stay
  // 0.
  EXPECT_EQ(Bytes(b, b + 8), (Bytes{0, 0, 5, 6, 7, 8, 0, 0}));
  EXPECT_FALSE(java_.outOfBounds);
  EXPECT_EQ(java_.locals, 0);
}

}  // namespace

#else

// Shows up as skipped in the results, so a build without the JNI headers does not look as if the
// bridge had been tested.
TEST(BtJniBridge, NeedsTheJdkHeaders) { GTEST_SKIP() << "jni.h is not on the include path"; }

#endif
