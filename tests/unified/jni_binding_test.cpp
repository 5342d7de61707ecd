// libovx's Java binding against a recording stand-in of the Java VM (the
// JVM tests of java/ drive the real one): the load hook and the native
// table, the progress callback on the calling thread and on a worker thread
// (attached for the call and detached), the cached method, a class without
// the method, and the references released by a reset and by the close of
// the last handle the callback was installed on.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "unified/jni_callback.h"
#include "unified/jni_natives.h"
#include "unified/jni_state.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

namespace ovx::test {
namespace {

using namespace ovx::unijni;

struct Call {
  std::thread::id thread;
  jobject target;
  int phase, value;
};

// The VM and one environment; every thread that is "attached" uses it.
struct FakeVm {
  JNINativeInterface_ fns{};
  JNIInvokeInterface_ inv{};
  JNIEnv_ env{};
  JavaVM_ vm{};

  std::mutex mu;
  std::set<std::thread::id> attached;
  int attaches = 0, detaches = 0, methodLookups = 0;
  std::map<jobject, int> globals;  // live global references per object
  int locals = 0;                  // live local references
  std::vector<Call> calls;
  bool hasMethod = true;
  bool callThrows = false;
  bool pending = false;  // a Java exception is pending
  bool classFound = true;
  jint registerResult = 0;
  std::vector<std::pair<std::string, std::string>> registered;

  FakeVm();
  int liveGlobals() {
    std::lock_guard<std::mutex> lock(mu);
    int n = 0;
    for (const auto& g : globals) n += g.second;
    return n;
  }
};

FakeVm* gVm = nullptr;
char gObjectA, gObjectB, gClass, gServiceClass, gMethod;

jobject objectA() { return reinterpret_cast<jobject>(&gObjectA); }
jobject objectB() { return reinterpret_cast<jobject>(&gObjectB); }

jint JNICALL getEnv(JavaVM*, void** penv, jint version) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  if (version != JNI_VERSION_1_4) return JNI_EVERSION;
  if (!gVm->attached.count(std::this_thread::get_id())) return JNI_EDETACHED;
  *penv = &gVm->env;
  return JNI_OK;
}
jint JNICALL attach(JavaVM*, void** penv, void*) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  gVm->attached.insert(std::this_thread::get_id());
  ++gVm->attaches;
  *penv = &gVm->env;
  return JNI_OK;
}
jint JNICALL detach(JavaVM*) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  gVm->attached.erase(std::this_thread::get_id());
  ++gVm->detaches;
  return JNI_OK;
}
jclass JNICALL getObjectClass(JNIEnv*, jobject) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  ++gVm->locals;
  return reinterpret_cast<jclass>(&gClass);
}
jmethodID JNICALL getMethodId(JNIEnv*, jclass, const char* name, const char* sig) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  ++gVm->methodLookups;
  if (!gVm->hasMethod || std::string(name) != "DownloadProcess" || std::string(sig) != "(II)V") {
    gVm->pending = true;  // NoSuchMethodError
    return nullptr;
  }
  return reinterpret_cast<jmethodID>(&gMethod);
}
// JNIEnv_::CallVoidMethod passes its arguments on as a va_list.
void JNICALL callVoidMethodV(JNIEnv*, jobject target, jmethodID method, va_list ap) {
  const int phase = va_arg(ap, jint);
  const int value = va_arg(ap, jint);
  std::lock_guard<std::mutex> lock(gVm->mu);
  EXPECT_FALSE(gVm->pending) << "a call with an exception pending";
  EXPECT_EQ(method, reinterpret_cast<jmethodID>(&gMethod));
  gVm->calls.push_back(Call{std::this_thread::get_id(), target, phase, value});
  if (gVm->callThrows) gVm->pending = true;
}
jobject JNICALL newGlobalRef(JNIEnv*, jobject o) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  ++gVm->globals[o];
  return o;
}
void JNICALL deleteGlobalRef(JNIEnv*, jobject o) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  EXPECT_GT(gVm->globals[o], 0) << "a global reference deleted twice";
  --gVm->globals[o];
}
jobject JNICALL newLocalRef(JNIEnv*, jobject o) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  ++gVm->locals;
  return o;
}
void JNICALL deleteLocalRef(JNIEnv*, jobject) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  --gVm->locals;
}
jboolean JNICALL exceptionCheck(JNIEnv*) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  return gVm->pending ? JNI_TRUE : JNI_FALSE;
}
void JNICALL exceptionClear(JNIEnv*) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  gVm->pending = false;
}
jclass JNICALL findClass(JNIEnv*, const char* name) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  if (!gVm->classFound || std::string(name) != "com/norvale/coreservice/OvxService") {
    gVm->pending = true;  // NoClassDefFoundError
    return nullptr;
  }
  ++gVm->locals;
  return reinterpret_cast<jclass>(&gServiceClass);
}
jint JNICALL registerNatives(JNIEnv*, jclass cls, const JNINativeMethod* methods, jint n) {
  std::lock_guard<std::mutex> lock(gVm->mu);
  EXPECT_EQ(cls, reinterpret_cast<jclass>(&gServiceClass));
  for (jint i = 0; i < n; ++i) {
    EXPECT_NE(methods[i].fnPtr, nullptr);
    gVm->registered.emplace_back(methods[i].name, methods[i].signature);
  }
  return gVm->registerResult;
}

FakeVm::FakeVm() {
  inv.GetEnv = getEnv;
  inv.AttachCurrentThread = attach;
  inv.DetachCurrentThread = detach;
  fns.GetObjectClass = getObjectClass;
  fns.GetMethodID = getMethodId;
  fns.CallVoidMethodV = callVoidMethodV;
  fns.NewGlobalRef = newGlobalRef;
  fns.DeleteGlobalRef = deleteGlobalRef;
  fns.NewLocalRef = newLocalRef;
  fns.DeleteLocalRef = deleteLocalRef;
  fns.ExceptionCheck = exceptionCheck;
  fns.ExceptionClear = exceptionClear;
  fns.FindClass = findClass;
  fns.RegisterNatives = registerNatives;
  env.functions = &fns;
  vm.functions = &inv;
  attached.insert(std::this_thread::get_id());  // the test's own thread is a Java thread
}

class JniBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    gVm = &fake;
    saveJavaVm(&fake.vm);
  }
  void TearDown() override {
    dropCallbackObject(&fake.env);
    saveJavaVm(nullptr);
    gVm = nullptr;
  }
  FakeVm fake;
  int handle1 = 0, handle2 = 0;  // addresses standing in for handles
};

TEST_F(JniBinding, LoadRegistersTheFourteenNativesInOrder) {
  EXPECT_EQ(JNI_OnLoad(&fake.vm, nullptr), 0x00010004);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"OvxConnect", "([ILjava/lang/String;)J"},
      {"OvxDisconnect", "(J)V"},
      {"OvxGetLastError", "(J)I"},
      {"OvxSetLockState", "(JII)I"},
      {"OvxGetLockState", "(JI)I"},
      {"OvxGetLockCount", "(J)I"},
      {"OvxSearchDevices", "(Ljava/lang/String;Ljava/lang/String;[B[I)I"},
      {"OvxGetComPwd", "(J[B[I)I"},
      {"OvxMobileAtt", "(JILjava/lang/String;[B[I)I"},
      {"OvxGetDeviceParam", "(J[BILjava/lang/String;)I"},
      {"OvxSetDeviceParam", "(JLjava/lang/String;)I"},
      {"OvxSetCallBack", "(JLcom/norvale/coreservice/OvxService$CBInterface;)I"},
      {"OvxResetCallBack", "(JLcom/norvale/coreservice/OvxService$CBInterface;)I"},
      {"OvxResetDeviceExt", "(JLjava/lang/String;)I"},
  };
  EXPECT_EQ(fake.registered, expected);
  EXPECT_EQ(ovxServiceNativeCount(), 14);
  EXPECT_EQ(serviceClass(), reinterpret_cast<jclass>(&gServiceClass));
  EXPECT_EQ(savedJniEnv(), &fake.env);
  EXPECT_EQ(fake.locals, 0);
}

TEST_F(JniBinding, LoadFailsWithoutTheClassOrItsNatives) {
  fake.classFound = false;
  EXPECT_EQ(JNI_OnLoad(&fake.vm, nullptr), -1);
  EXPECT_FALSE(fake.pending);
  fake.classFound = true;
  fake.registerResult = -1;
  EXPECT_EQ(JNI_OnLoad(&fake.vm, nullptr), -1);
}

TEST_F(JniBinding, WorkerThreadIsAttachedForTheCallAndDetached) {
  ASSERT_TRUE(keepCallbackObject(&fake.env, objectA(), &handle1));
  std::thread::id worker;
  std::thread t([&] {
    worker = std::this_thread::get_id();
    ProcessJNICBDownloadProcess(0, 5000);
    ProcessJNICBDownloadProcess(1, 4096);
  });
  t.join();
  EXPECT_EQ(fake.attaches, 2);
  EXPECT_EQ(fake.detaches, 2);
  EXPECT_EQ(fake.attached.count(worker), 0u);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].thread, worker);
  EXPECT_EQ(fake.calls[0].target, objectA());
  EXPECT_EQ(fake.calls[0].phase, 0);
  EXPECT_EQ(fake.calls[0].value, 5000);
  EXPECT_EQ(fake.calls[1].phase, 1);
  EXPECT_EQ(fake.calls[1].value, 4096);
  EXPECT_EQ(fake.methodLookups, 1);  // cached after the first
  EXPECT_EQ(fake.locals, 0);
}

TEST_F(JniBinding, ACallingJavaThreadIsNotAttachedAgain) {
  ASSERT_TRUE(keepCallbackObject(&fake.env, objectA(), &handle1));
  ProcessJNICBDownloadProcess(1, 7);
  EXPECT_EQ(fake.attaches, 0);
  EXPECT_EQ(fake.detaches, 0);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].thread, std::this_thread::get_id());
}

TEST_F(JniBinding, WithoutAnObjectOrAMethodNothingIsCalled) {
  ProcessJNICBDownloadProcess(0, 1);
  EXPECT_TRUE(fake.calls.empty());
  std::thread([] { ProcessJNICBDownloadProcess(0, 1); }).join();
  EXPECT_EQ(fake.attaches, 0);  // nobody to report to: no thread attached

  fake.hasMethod = false;
  ASSERT_TRUE(keepCallbackObject(&fake.env, objectA(), &handle1));
  ProcessJNICBDownloadProcess(0, 1);
  ProcessJNICBDownloadProcess(1, 1);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_FALSE(fake.pending);  // the lookup's exception is cleared
  EXPECT_EQ(fake.methodLookups, 2);
  EXPECT_EQ(fake.locals, 0);
}

TEST_F(JniBinding, AnExceptionInTheCallbackIsCleared) {
  fake.callThrows = true;
  ASSERT_TRUE(keepCallbackObject(&fake.env, objectA(), &handle1));
  ProcessJNICBDownloadProcess(0, 1);
  ProcessJNICBDownloadProcess(1, 1);
  EXPECT_EQ(fake.calls.size(), 2u);
  EXPECT_FALSE(fake.pending);
}

TEST_F(JniBinding, AnotherObjectReplacesTheFirstForAllHandles) {
  ASSERT_TRUE(keepCallbackObject(&fake.env, objectA(), &handle1));
  ProcessJNICBDownloadProcess(0, 1);
  ASSERT_TRUE(keepCallbackObject(&fake.env, objectB(), &handle2));
  ProcessJNICBDownloadProcess(0, 2);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[1].target, objectB());
  EXPECT_EQ(fake.methodLookups, 2);  // the cache went with the first object
  EXPECT_EQ(fake.globals[objectA()], 0);
  EXPECT_EQ(fake.globals[objectB()], 1);
  // A reset drops the object and the cached class: nothing reaches Java.
  dropCallbackObject(&fake.env);
  EXPECT_EQ(fake.liveGlobals(), 0);
  ProcessJNICBDownloadProcess(1, 3);
  EXPECT_EQ(fake.calls.size(), 2u);
}

TEST_F(JniBinding, ClosingTheLastInstalledHandleReleasesTheObject) {
  ASSERT_TRUE(keepCallbackObject(&fake.env, objectA(), &handle1));
  ASSERT_TRUE(keepCallbackObject(&fake.env, objectA(), &handle2));
  ProcessJNICBDownloadProcess(0, 1);
  int other = 0;
  callbackHandleClosed(&fake.env, &other);  // never installed: changes nothing
  callbackHandleClosed(&fake.env, &handle1);
  EXPECT_TRUE(hasCallbackObject());
  callbackHandleClosed(&fake.env, &handle2);
  EXPECT_FALSE(hasCallbackObject());
  EXPECT_EQ(fake.liveGlobals(), 0);
}

TEST(JniHandles, LongsCarryTheWholeAddress) {
  int object = 0;
  void* p = &object;
  EXPECT_EQ(handleFromJava(handleToJava(p)), p);
  EXPECT_EQ(handleToJava(nullptr), 0);
  EXPECT_EQ(handleFromJava(0), nullptr);
  if (sizeof(void*) == 4) {
    // A value whose high half is no sign extension of its low half names
    // no address of a 32-bit build.
    EXPECT_EQ(handleFromJava(static_cast<jlong>(0x100000000LL) | 0x1000), nullptr);
  }
}

}  // namespace
}  // namespace ovx::test
