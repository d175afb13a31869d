// The simulator's names for the shared XDR and record-marking module.
#ifndef ZQSIM_XDR_H
#define ZQSIM_XDR_H

#include "platform/rpc/xdr.h"

namespace zqsim {

using zq::rpc::XdrReader;
using zq::rpc::XdrWriter;
using zq::rpc::takeRecord;
using zq::rpc::takeRecordAt;
using zq::rpc::frameRecord;
namespace rpc = zq::rpc;

}  // namespace zqsim

#endif
