# SPDX-License-Identifier: Apache-2.0
"""zad2vorne-import's modules: the archive readers, the hourly data lines, the station list, the
manifest and the writing of a network directory."""
