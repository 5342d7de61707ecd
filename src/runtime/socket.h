// IPv4 TCP and UDP sockets over BSD sockets, as the TCP and UDP comm modules
// drive them. Every failure is reported through the result and the stored
// last error (CSocketError); nothing throws, and every call on an invalid
// socket fails with SocketInvalidSocket. A socket object is used by one
// thread at a time.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/stat_timer.h"

namespace ovx {

class CSimpleSocket {
 public:
  enum CSocketType {
    SocketTypeInvalid = 0,
    SocketTypeTcp = 1,  // TCP over IPv4
    SocketTypeUdp = 2,  // UDP over IPv4
  };

  // Stored as the last error; the comm modules return them negated.
  enum CSocketError {
    SocketSuccess = 0,
    SocketInvalidSocket = 1,
    SocketInvalidAddress = 2,
    SocketInvalidPort = 3,
    SocketConnectionRefused = 4,
    SocketTimedout = 5,
    SocketEwouldblock = 6,
    SocketNotconnected = 7,
    SocketEinprogress = 8,
    SocketInterrupted = 9,
    SocketConnectionAborted = 10,
    SocketProtocolError = 11,
    SocketFirewallError = 12,
    SocketInvalidSocketBuffer = 13,
    SocketConnectionReset = 14,
    SocketAddressInUse = 15,    // never produced
    SocketInvalidPointer = 16,  // never produced
    SocketEunknown = 17,
  };

  // Select() mode bits; 0 means all three.
  enum { SelectRead = 1, SelectWrite = 2, SelectExcept = 4 };

  explicit CSimpleSocket(CSocketType type = SocketTypeTcp);
  virtual ~CSimpleSocket();
  CSimpleSocket(const CSimpleSocket&) = delete;
  CSimpleSocket& operator=(const CSimpleSocket&) = delete;

  // Creates the descriptor for the kind (closing one held before).
  virtual bool Initialize();
  // Frees the receive buffer and closes the descriptor.
  virtual bool Close();
  // Half-close; SHUT_WR by default.
  virtual bool Shutdown(int how = SHUT_WR);
  // Waits without limit / up to sec+usec (both <= 0: without limit) for the
  // sets in `mode`. False with SocketTimedout on time-out; true exactly when
  // the descriptor is ready and its pending error is 0.
  virtual bool Select();
  virtual bool Select(int32_t sec, int32_t usec);
  virtual bool Select(int32_t sec, int32_t usec, int mode);
  virtual bool IsSocketValid() const { return socket_ != -1; }
  // One receive of at most maxBytes into the object's buffer (resized to
  // exactly maxBytes). Byte count, 0 when a TCP peer closed, -1 on failure
  // (the buffer is freed then).
  virtual int32_t Receive(int32_t maxBytes = 1);
  // One receive of at most maxBytes straight into `buffer` (the object's
  // buffer is left alone), with recv flags such as MSG_DONTWAIT. Byte
  // count, 0 when a TCP peer closed, -1 on failure.
  int32_t ReceiveInto(uint8_t* buffer, int32_t maxBytes, int flags = 0);
  // TCP: send without SIGPIPE; UDP: datagram to the server address. 0 when
  // there is nothing to send or no socket; else the count or -1.
  virtual int32_t Send(const uint8_t* buf, uint32_t len);
  virtual int32_t Send(const struct iovec* vec, int32_t count);
  // Copies `count` bytes of `inFd` from *offset to `outFd` in 8192-byte
  // pieces; advances *offset. Bytes written or -1.
  virtual int32_t SendFile(int32_t outFd, int32_t inFd, long* offset, int32_t count);

  // Thin wrappers.
  bool Flush();
  int32_t Writev(const struct iovec* vec, size_t count);
  bool SetNonblocking();
  bool SetBlocking();
  bool IsNonblocking() const { return !blocking_; }
  bool SetOptionReuseAddr();
  bool SetOptionLinger(bool enable, uint16_t seconds);
  bool DisableNagleAlgoritm();
  bool EnableNagleAlgoritm();
  bool SetSocketDscp(int dscp);
  int GetSocketDscp();
  // Socket-level buffer option (SO_RCVBUF / SO_SNDBUF).
  uint32_t GetWindowSize(int option);
  uint32_t SetWindowSize(int option, uint32_t size);
  // Outgoing multicast interface by its IPv4 address text.
  bool BindInterface(const char* interfaceAddr);

  // Time-outs. The send time-out also bounds a blocking connect; the connect
  // time-out bounds a non-blocking one (1 s by default).
  bool SetReceiveTimeout(int32_t sec, int32_t usec);
  bool SetSendTimeout(int32_t sec, int32_t usec);
  void SetConnectTimeout(int32_t sec, int32_t usec) {
    connectTimeoutSec_ = sec;
    connectTimeoutUsec_ = usec;
  }
  int32_t GetReceiveTimeoutSec() const { return recvTimeout_.tv_sec; }
  int32_t GetReceiveTimeoutUsec() const { return recvTimeout_.tv_usec; }
  int32_t GetSendTimeoutSec() const { return sendTimeout_.tv_sec; }
  int32_t GetSendTimeoutUsec() const { return sendTimeout_.tv_usec; }
  int32_t GetConnectTimeoutSec() const { return connectTimeoutSec_; }
  int32_t GetConnectTimeoutUsec() const { return connectTimeoutUsec_; }

  // UDP only (else SocketProtocolError).
  bool SetBroadcast(bool enable);
  bool GetBroadcast() const { return broadcast_; }
  bool SetMulticast(bool enable, uint8_t ttl = 1);
  bool GetMulticast() const { return multicast_; }

  // Received bytes of the last Receive (nullptr when none).
  uint8_t* GetData() const { return buffer_; }
  int32_t GetBufferSize() const { return bufferSize_; }
  int32_t GetBytesReceived() const { return bytesReceived_; }
  int32_t GetBytesSent() const { return bytesSent_; }

  CSocketError GetSocketError() const { return socketErrno_; }
  static const char* DescribeError(CSocketError err);
  const char* DescribeError() const { return DescribeError(socketErrno_); }
  // Maps errno to the error table and stores it as the last error.
  void TranslateSocketError();

  int GetSocketDescriptor() const { return socket_; }
  CSocketType GetSocketType() const { return socketType_; }

  // Peer (server), local or last sender (client), multicast group.
  const sockaddr_in& GetServerSockaddr() const { return serverAddr_; }
  const sockaddr_in& GetClientSockaddr() const { return clientAddr_; }
  const sockaddr_in& GetMulticastSockaddr() const { return multicastAddr_; }
  std::string GetServerAddr() const { return AddrText(serverAddr_); }
  uint16_t GetServerPort() const { return ntohs(serverAddr_.sin_port); }
  std::string GetClientAddr() const { return AddrText(clientAddr_); }
  uint16_t GetClientPort() const { return ntohs(clientAddr_.sin_port); }

  // Address the broadcast set-up of CActiveSocket::Open binds to
  // (INADDR_ANY by default; loopback in tests). Network byte order.
  void SetLocalBindAddress(uint32_t addrNetOrder) { localBindAddr_ = addrNetOrder; }
  uint32_t GetLocalBindAddress() const { return localBindAddr_; }

  const CStatTimer& GetTimer() const { return timer_; }
  int64_t GetTotalTimeMs() const { return timer_.GetMilliSeconds(); }
  int64_t GetTotalTimeUsec() const { return timer_.GetMicroSeconds(); }

 protected:
  void SetSocketError(CSocketError err) { socketErrno_ = err; }
  // False (and SocketInvalidSocket) when there is no descriptor.
  bool RequireValid();
  bool SetIntOption(int level, int name, int value);
  // Gives the receive buffer exactly `size` bytes; false when out of memory.
  bool ResizeBuffer(int32_t size);
  void FreeBuffer();
  static std::string AddrText(const sockaddr_in& addr);
  // One send of `buf` (at most INT32_MAX bytes): to `to` with sendto, or on
  // the connection when `to` is null. The byte count; 0 without a socket or
  // bytes; -1 on failure (error set).
  int32_t SendTo(const uint8_t* buf, uint32_t len, const sockaddr_in* to);

  int socket_ = -1;
  CSocketType socketType_;
  CSocketError socketErrno_ = SocketInvalidSocket;
  uint8_t* buffer_ = nullptr;
  int32_t bufferSize_ = 0;
  int32_t bytesSent_ = 0;
  int32_t bytesReceived_ = 0;
  bool blocking_ = true;
  bool multicast_ = false;
  bool broadcast_ = false;
  int32_t connectTimeoutSec_ = 1;
  int32_t connectTimeoutUsec_ = 0;
  struct timeval recvTimeout_ = {0, 0};
  struct timeval sendTimeout_ = {0, 0};
  sockaddr_in serverAddr_{};
  sockaddr_in clientAddr_{};
  sockaddr_in multicastAddr_{};
  uint32_t localBindAddr_ = htonl(INADDR_ANY);
  struct linger linger_ = {0, 0};
  CStatTimer timer_;
};

// Client socket.
class CActiveSocket : public CSimpleSocket {
 public:
  explicit CActiveSocket(CSocketType type = SocketTypeTcp);
  ~CActiveSocket() override;

  // TCP: connects (non-blocking sockets wait up to the connect time-out).
  // UDP: a target containing "255" is a broadcast (broadcast on, no
  // connect, bound to the local bind address port 0); a first number of
  // 224-239 is a multicast group (multicast on, TTL 1, no connect); other
  // targets are connected. True on success.
  virtual bool Open(const uint8_t* addr, uint16_t port);
  bool Open(const char* addr, uint16_t port) {
    return Open(reinterpret_cast<const uint8_t*>(addr), port);
  }
  // Plain connect() to addr:port without the TCP/UDP handling of Open.
  bool ConnectRAW(const uint8_t* addr, uint16_t port);

 private:
  friend class CPassiveSocket;
  bool ConnectTCP(const char* addr, uint16_t port);
  bool ConnectUDP(const char* addr, uint16_t port);
  // Fills serverAddr_ from the address text and port.
  bool Resolve(const char* addr, uint16_t port);
  // True (error set) when the resolved peer is 255.255.255.255, which no
  // connect may reach.
  bool RefuseAllOnesPeer();
};

// Server socket: TCP listen/accept, UDP bind (replies go to the last sender).
class CPassiveSocket : public CSimpleSocket {
 public:
  explicit CPassiveSocket(CSocketType type = SocketTypeTcp);
  ~CPassiveSocket() override;

  // UDP: sends to the last sender (client address); TCP as the base.
  int32_t Send(const uint8_t* buf, uint32_t len) override;
  using CSimpleSocket::Send;
  // New connection (owned by the caller) or nullptr.
  virtual CActiveSocket* Accept();
  // Binds addr:port (null or empty address: any) and, for TCP, listens.
  // Port 0 lets the system choose; GetServerPort() tells the bound port.
  virtual bool Listen(const uint8_t* addr, uint16_t port, int32_t backlog = 30000);
  bool Listen(const char* addr, uint16_t port, int32_t backlog = 30000) {
    return Listen(reinterpret_cast<const uint8_t*>(addr), port, backlog);
  }
  // UDP: binds the group's port and joins the group on `interfaceAddr`.
  bool BindMulticast(const uint8_t* interfaceAddr, const uint8_t* groupAddr, uint16_t port);
};

}  // namespace ovx
