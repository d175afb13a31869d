# The library's sources, by module. Files that only one platform builds are
# added below; the test-support library holds what only tests use.
set(ZQ_CORE_SOURCES
  error/stack.cpp
  error/texts.cpp
  scpi/buffer.cpp
  scpi/builder.cpp
  scpi/catalogue.cpp
  scpi/enum_tables.cpp
  scpi/format.cpp
  scpi/raw.cpp
  scpi/session_timeout.cpp
  scpi/transmit.cpp
  drv/command.cpp
  drv/discovery.cpp
  drv/discover_lan.cpp
  drv/failure_cause.cpp
  drv/families.cpp
  drv/init_file.cpp
  drv/instruments.cpp
  drv/number_scan.cpp
  drv/registry.cpp
  drv/session_timeout.cpp
  drv/settings.cpp
  drv/store.cpp
  drv/text_encoding.cpp
  common/diagnostics.cpp
  platform/engine/delay.cpp
  platform/engine/error_strings.cpp
  platform/engine/gbk.cpp
  platform/engine/locks.cpp
  platform/engine/popup.cpp
  platform/engine/user_interface.cpp
  platform/visa/attributes.cpp
  platform/visa/backend_registry.cpp
  platform/visa/builtin_provider.cpp
  platform/visa/dispatch.cpp
  platform/visa/dns_message.cpp
  platform/visa/find_expr.cpp
  platform/visa/lan_discovery.cpp
  platform/visa/message_reader.cpp
  platform/visa/owed_replies.cpp
  platform/visa/message_units.cpp
  platform/visa/net_interfaces.cpp
  platform/visa/resource_name.cpp
  platform/visa/socket_backend.cpp
  platform/visa/socket_platform.cpp
  platform/visa/status_text.cpp
  platform/visa/failure_cause.cpp
  platform/visa/tcp_connect.cpp
  platform/visa/tcp_stream.cpp
  platform/visa/trace.cpp
  platform/visa/trace_record.cpp
  platform/visa/transport.cpp
  platform/visa/vendor_provider.cpp)

# The LAN instrument (VXI-11) and USBTMC back-ends, added where the build
# has what they need (USBTMC: Linux).
set(ZQ_VXI11_SOURCES platform/rpc/xdr.cpp platform/visa/vxi11_backend.cpp platform/visa/vxi11_messages.cpp
  platform/visa/onc_rpc.cpp)
set(ZQ_USBTMC_SOURCES platform/visa/usbtmc_backend.cpp)

# Only tests link these: the fake VISA and the recorders of pop-ups and delays.
set(ZQ_TEST_SUPPORT_SOURCES
  platform/visa/fake_provider.cpp
  platform/engine/test_hooks.cpp)

list(TRANSFORM ZQ_CORE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
list(TRANSFORM ZQ_TEST_SUPPORT_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
list(TRANSFORM ZQ_VXI11_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
list(TRANSFORM ZQ_USBTMC_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
